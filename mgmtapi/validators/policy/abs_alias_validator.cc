// Abstract aliases: members must be well formed and not repeat, an alias may
// not hold itself or an alias that holds it, a custom dynamic address list
// stands alone, an alias a DNAT rule uses (itself or through an alias that
// holds it) may hold only what DNAT can use, and the exception list holds
// usable IPv4 addresses only.
#include "mgmtapi/validators/policy/abs_alias_validator.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/reference_index.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/policy/abs_dnat_validator.h"

namespace validators {

namespace {

using kit::text_of;
using tuple_t = Abs_Alias_Member_Type_group_1;

// Short names for the binding's own address tags. They are compared directly with address.tag in
// decoded records, so each must stay equal to its generated constant.
enum {
    K_HOST = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_HOST_IP_ADDR,
    K_RANGE = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_RANGE,
    K_NETWORK = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_NETWORK,
    K_ADDRESS = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_ADDRESS,
    K_HOST6 = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_HOST_IP6_ADDR,
    K_RANGE6 = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_RANGE6,
    K_NETWORK6 = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_NETWORK6,
    K_DOMAIN = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DOMAIN,
    K_WILDCARD = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_WILDCARD,
    K_DYNAMIC = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DYNAMIC_ADDRS,
    K_CUSTOM = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_CUSTOM_DYNAMIC_ADDRS,
};

// Parses strict dotted IPv4 text and returns it in host byte order, so that callers can mask it,
// compare ranges with >= and take the first octet with >> 24. Null or unparsable text gives
// nullopt, so the result must be tested before it is dereferenced.
std::optional<uint32_t> ipv4(const char *text) {
    in_addr a{};
    if (text == nullptr || inet_pton(AF_INET, text, &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}
// Builds a host-order netmask from a prefix length: 24 gives 1 << 8 = 0x100, less one 0xff,
// inverted 0xffffff00. Length 0 is taken apart because shifting a 32-bit value by 32 is undefined,
// and lengths above 32 are held to all ones so that 32 - bits cannot wrap.
uint32_t prefix_mask(unsigned bits) { return bits == 0 ? 0 : bits >= 32 ? 0xffffffffu : ~((1u << (32 - bits)) - 1u); }

// An IPv6 address in one written form, or the text as given.
std::string ipv6_form(const char *text) {
    // Parsing and printing again folds case and zero runs together: 2001:DB8:0:0::1 and
    // 2001:db8::1 both become 2001:db8::1. Text that does not parse comes back unchanged, so it
    // can still be compared as plain text.
    in6_addr a{};
    char out[INET6_ADDRSTRLEN] = {};
    if (text == nullptr || inet_pton(AF_INET6, text, &a) != 1 || inet_ntop(AF_INET6, &a, out, sizeof out) == nullptr)
        return text ? text : "";
    return out;
}
// Normalizes the address before the slash and reads the prefix as a number, so 2001:DB8::/032
// becomes 2001:db8::/32. Unlike the IPv4 network case in member_identity, the prefix length stays
// part of the value.
std::string ipv6_net_form(const char *text) {
    std::string s = text ? text : "";
    size_t slash = s.find('/');
    if (slash == std::string::npos) return ipv6_form(s.c_str());
    return ipv6_form(s.substr(0, slash).c_str()) + "/" + std::to_string(std::atoi(s.c_str() + slash + 1));
}

// A missing device and the device "Any" read the same here. Both the shown text and the duplicate
// key go through this function, so the two spellings count as equal members.
const char *device_of(const tuple_t &t) { return kit::has_text(t.device) ? text_of(t.device) : "Any"; }

// The address as a message shows it.
std::string address_text(const tuple_t &t) {
    // u is a union, so only the arm that address.tag selects may be read. The custom dynamic kind
    // has no case and yields an empty text.
    const auto &u = t.address.u;
    switch (t.address.tag) {
        case K_HOST: return text_of(u.host_ip_addr);
        case K_RANGE: return std::string(text_of(u.range.start_ip_addr)) + "-" + text_of(u.range.end_ip_addr);
        case K_NETWORK: return std::string(text_of(u.network.ip_network_addr)) + "/" + std::to_string(u.network.ip_mask);
        case K_ADDRESS: return text_of(u.address);
        case K_HOST6: return text_of(u.host_ip6_addr);
        case K_RANGE6: return std::string(text_of(u.range6.start_ip6_addr)) + "-" + text_of(u.range6.end_ip6_addr);
        case K_NETWORK6: return text_of(u.network6.ip6_network_addr);
        case K_DOMAIN: return text_of(u.domain.domain);
        case K_WILDCARD:
            return std::string(text_of(u.wildcard.wildcard_ip_addr)) + "/" + text_of(u.wildcard.wildcard_ip_mask);
        case K_DYNAMIC: return text_of(u.dynamic_addrs.dynamic_addrs);
        default: return "";
    }
}

std::string member_key_text(const tuple_t &t) {
    return std::string(text_of(t.user)) + ":" + device_of(t) + "@{" + address_text(t) + "}:" + text_of(t.interface);
}

// What makes two address members equal; nullopt for the kinds never compared.
std::optional<std::string> member_identity(const tuple_t &t) {
    const auto &u = t.address.u;
    std::string value;
    switch (t.address.tag) {
        case K_HOST: value = text_of(u.host_ip_addr); break;
        case K_ADDRESS: value = text_of(u.address); break;
        case K_DOMAIN: value = text_of(u.domain.domain); break;
        case K_RANGE: value = std::string(text_of(u.range.start_ip_addr)) + "-" + text_of(u.range.end_ip_addr); break;
        case K_NETWORK: {
            // The network part alone: 10.0.0.0/8 and 10.0.0.0/16 are one network.
            std::optional<uint32_t> a = ipv4(text_of(u.network.ip_network_addr));
            value = a ? std::to_string(*a & prefix_mask(u.network.ip_mask)) : text_of(u.network.ip_network_addr);
            break;
        }
        case K_HOST6: value = ipv6_form(text_of(u.host_ip6_addr)); break;
        case K_RANGE6:
            value = ipv6_form(text_of(u.range6.start_ip6_addr)) + "-" + ipv6_form(text_of(u.range6.end_ip6_addr));
            break;
        case K_NETWORK6: value = ipv6_net_form(text_of(u.network6.ip6_network_addr)); break;
        case K_WILDCARD: {
            std::optional<uint32_t> a = ipv4(text_of(u.wildcard.wildcard_ip_addr));
            std::optional<uint32_t> m = ipv4(text_of(u.wildcard.wildcard_ip_mask));
            // Bits outside the mask are dropped, and the mask itself stays in the value, so equal
            // addresses under different masks differ. The textual fallback is needed because
            // identities are taken for all members before wildcard_check has looked at any of
            // them.
            value = a && m ? std::to_string(*a & *m) + "/" + std::to_string(*m) : address_text(t);
            break;
        }
        // Dynamic and custom dynamic members have no identity, so the duplicate check passes over
        // them.
        default: return std::nullopt;
    }
    // Every part ends in the 0x1f separator, so user "ab" with interface "c" cannot run together
    // into the same key as "a" with "bc". The tag is a part too: a host and a named address with
    // the same text remain different members.
    std::string key;
    for (const std::string &part : {std::string(text_of(t.user)), std::string(text_of(t.interface)),
                                    std::string(device_of(t)), std::to_string(t.address.tag), value})
        key += part + '\x1f';
    return key;
}

// Gives alias members and address members one key space for the duplicate search. The 0x1e prefix
// keeps an alias name apart from the keys member_identity builds. A member of neither tag has no
// identity here and is refused later by wireless_check.
std::optional<std::string> identity(const Abs_Alias_Member_Type *m) {
    if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME) return std::string("\x1e") + text_of(m->u.alias_name);
    if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE) return member_identity(m->u.tuple);
    return std::nullopt;
}

int wildcard_check(int session, const Abs_Alias_Member_Type *m) {
    if (m->tag != ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE || m->u.tuple.address.tag != K_WILDCARD) return 0;
    const auto &w = m->u.tuple.address.u.wildcard;
    std::optional<uint32_t> a = ipv4(text_of(w.wildcard_ip_addr));
    std::optional<uint32_t> mask = ipv4(text_of(w.wildcard_ip_mask));
    if (a && mask && (*a & *mask) == *a) return 0;
    std::string shown = kit::message_text(address_text(m->u.tuple));
    kit::error(session, kit::ERR_GENERAL,
               "%s is not a valid wildcard IPv4 address. In the IP address, bits masked off by the netmask must be zero.",
               shown.c_str());
    kit::catalogue(session, 557, {shown});
    return -1;
}

// Picks the text that drop_in_wireless_check judges: the alias name for an alias member, the
// interface for an address member. It is also where a member with an unknown tag is refused.
int wireless_check(int session, const Abs_Alias_Member_Type *m) {
    if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME) return drop_in_wireless_check(session, text_of(m->u.alias_name));
    if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE) return drop_in_wireless_check(session, text_of(m->u.tuple.interface));
    return kit::fail(session, "An alias member is neither an alias nor an address");
}

// Returns -1 in every case, so a caller can report and refuse in one statement, or ignore the
// value and go on to report further duplicates.
int already_exists(int session, const std::string &shown) {
    kit::error(session, kit::ERR_GENERAL, "The alias member %s already exists", shown.c_str());
    kit::catalogue(session, 71, {shown});
    return -1;
}

const char *alias_name(const Abs_Alias_Type *alias) { return text_of(alias->name); }

// Refuses an alias that lists its own name, by an exact, case-sensitive comparison. The name is
// required first because the checks that alias_rules runs after this one build their queries and
// messages from it.
int self_reference(int session, const Abs_Alias_Type *alias, const std::vector<Abs_Alias_Member_Type *> &members) {
    if (!kit::has_text(alias->name)) return kit::fail(session, "The alias has no name");
    std::string shown = kit::message_text(alias_name(alias));
    for (const Abs_Alias_Member_Type *m : members) {
        if (m->tag != ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME || std::strcmp(text_of(m->u.alias_name), alias_name(alias)) != 0)
            continue;
        kit::error(session, kit::ERR_GENERAL, "You cannot add the alias \"%s\" to this alias, \"%s\".", shown.c_str(),
                   shown.c_str());
        kit::catalogue(session, 498, {shown, shown});
        return -1;
    }
    return 0;
}

// Looks for the two-alias loop: when B is being put into A, the query asks whether the stored
// alias B already lists A among its direct members. The members of A come from the fragment, those
// of B from the stored configuration.
int direct_cycle(int session, const Abs_Alias_Type *alias, const std::vector<Abs_Alias_Member_Type *> &members) {
    for (const Abs_Alias_Member_Type *m : members) {
        if (m->tag != ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME) continue;
        const char *member = text_of(m->u.alias_name);
        if (!kit::exists(session, kit::xpath("/profile/alias-list/alias[name={} and "
                                             "alias-member-list/alias-member/alias-name={}]",
                                             member, alias_name(alias))))
            continue;
        std::string n = kit::message_text(alias_name(alias)), a = kit::message_text(member);
        kit::error(session, kit::ERR_GENERAL, "You cannot add \"%s\" to \"%s\" because \"%s\" is already a member of \"%s\".",
                   n.c_str(), a.c_str(), a.c_str(), n.c_str());
        kit::catalogue(session, 499, {n, a, a, n});
        return -1;
    }
    return 0;
}

int custom_dynamic_alone(int session, const Abs_Alias_Type *alias, const std::vector<Abs_Alias_Member_Type *> &members) {
    size_t custom = 0;
    for (const Abs_Alias_Member_Type *m : members)
        if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE && m->u.tuple.address.tag == K_CUSTOM) ++custom;
    // With no custom member the rule does not apply. Otherwise the list must be exactly that one
    // member: one custom and one host give custom 1 but size 2 and are refused, as are two custom
    // members.
    if (custom == 0 || (custom == 1 && members.size() == 1)) return 0;
    std::string shown = kit::message_text(alias_name(alias));
    kit::error(session, kit::ERR_GENERAL,
               "Alias '%s' must contain exactly one custom-dynamic-addrs member and no other member types.", shown.c_str());
    kit::catalogue(session, 15, {shown});
    return -1;
}

// Returns the text of the first child element with the given name, and an empty string when the
// node is null, the child is absent or it has no content. Later children of the same name are
// ignored, a rule that first_of_its_name repeats for the index.
std::string node_text(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(c->name), name) != 0) continue;
        xmlChar *content = xmlNodeGetContent(c);
        std::string out = content ? reinterpret_cast<const char *>(content) : "";
        // xmlNodeGetContent hands over an allocated copy, so it is released here once the string
        // has taken its contents.
        xmlFree(content);
        return out;
    }
    return "";
}

// The alias a DNAT rule names on behalf of `name`, from a walk of the
// rules and of every alias member (what the index cannot answer).
std::optional<std::string> dnat_alias_walked(const std::string &name) {
    // Every alias name a DNAT rule mentions, on either side. A rule lacking one of the elements
    // adds an empty string, so the set is empty only when there are no rules at all, and then the
    // pass over the alias members is spared.
    std::unordered_set<std::string> named;
    kit::selection rules(kit::document(), "/profile/dnat-list/dnat");
    for (int i = 0; i < rules.size(); ++i) {
        named.insert(node_text(rules[i], "from-alias"));
        named.insert(node_text(rules[i], "to-alias"));
    }
    if (named.count(name) != 0) return name;
    if (named.empty()) return std::nullopt;
    // Holders of each alias, from one pass over the stored aliases.
    std::unordered_map<std::string, std::vector<std::string>> holders;
    // The same filter as dnat_index::type_2. The two must select the same members, or the answer
    // would depend on whether the index was available.
    kit::selection members(kit::document(), "/profile/alias-list/alias/alias-member-list/alias-member[type='2']");
    for (int i = 0; i < members.size(); ++i) {
        // From alias-member up through alias-member-list to the alias element, whose name is the
        // holder. The map therefore runs from a member to its holders, the direction the search
        // climbs.
        xmlNodePtr alias = members[i]->parent ? members[i]->parent->parent : nullptr;
        holders[node_text(members[i], "alias-name")].push_back(node_text(alias, "name"));
    }
    // The name itself counts as seen from the start, and each holder enters the stack at most
    // once, so the search ends even if stored aliases hold each other in a loop. For example, if B
    // holds C, A holds B and a rule names A, a search for C goes through B and returns A.
    std::unordered_set<std::string> seen{name};
    std::vector<std::string> stack{name};
    while (!stack.empty()) {
        std::string current = stack.back();
        stack.pop_back();
        auto found = holders.find(current);
        if (found == holders.end()) continue;
        // Pushed in reverse so that the first holder is searched first.
        for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
            if (!seen.insert(*it).second) continue;
            if (named.count(*it) != 0) return *it;
            stack.push_back(*it);
        }
    }
    return std::nullopt;
}

// Whether `element` is the first child of its parent with its name, as
// node_text(parent, name) reads it.
bool first_of_its_name(xmlNodePtr element) {
    // Compares element names only and skips text and comment nodes between the siblings, as
    // node_text does.
    for (xmlNodePtr c = element->prev; c != nullptr; c = c->prev)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char *>(c->name),
                                                       reinterpret_cast<const char *>(element->name)) == 0)
            return false;
    return true;
}

// The same questions asked of the reverse-reference index: whether a DNAT
// rule names `name` as the walk reads the rules, and the holders of
// `name` in the order of their members; false where the index cannot
// answer.
class dnat_index {
public:
    // The return value says whether the index could answer, and the answer itself goes into the
    // parameter. A false return must send the caller to the full walk and must not be read as "no
    // rule names it".
    bool named(const std::string &name, bool &answer) {
        answer = false;
        for (int ref : {from_, to_}) {
            if (!reference_index_users(ref, name, users_)) return false;
            // The index lists every from-alias or to-alias element with this text, but the walk
            // reads just the first of each in a rule. Counting the others would make the two ways
            // disagree.
            for (xmlNodePtr user : users_) answer = answer || first_of_its_name(user);
        }
        return true;
    }
    // Fills out with the names of the aliases that list this name as a member, in document order.
    // As with named, false means that the index could not answer, and out is then empty.
    bool holders(const std::string &name, std::vector<std::string> &out) {
        out.clear();
        if (!reference_index_users(member_, name, users_)) return false;
        // By the members' places in the document, as a selection gives them.
        std::vector<std::pair<std::vector<int>, std::string>> placed;
        for (xmlNodePtr user : users_) {
            // The index gives the alias-name element itself, so its parent is the alias-member,
            // and two levels further up is the alias whose name is wanted.
            xmlNodePtr member = user->parent;
            if (!first_of_its_name(user) || !type_2(member)) continue;
            std::vector<int> place;
            // Collects the element's position at each level, root first, stopping at the document
            // node because that is not an element. Vectors compare number by number from the
            // front, so sorting them restores document order: {1, 4, 2} comes before {1, 4, 10}.
            for (xmlNodePtr up = member; up != nullptr && up->type == XML_ELEMENT_NODE; up = up->parent)
                place.insert(place.begin(), kit::element_position(up));
            placed.emplace_back(std::move(place), node_text(member->parent->parent, "name"));
        }
        std::sort(placed.begin(), placed.end());
        for (auto &p : placed) out.push_back(std::move(p.second));
        return true;
    }

private:
    // [type='2']: some child type whose text is "2".
    static bool type_2(xmlNodePtr member) {
        for (xmlNodePtr c = member->children; c != nullptr; c = c->next)
            if (kit::plain_element(c, "type") && svc::node_text(c) == "2") return true;
        return false;
    }

    // The references of the paths, which the compiled tables fix for the
    // process: looked up once, not on every add.
    struct paths {
        int from, to, member;
    };
    static const paths &refs() {
        // A function-local static is initialized once, even when several threads arrive together,
        // and later dnat_index objects just copy the three numbers.
        static const paths found{
            reference_index_path("/profile/dnat-list/dnat/from-alias"),
            reference_index_path("/profile/dnat-list/dnat/to-alias"),
            reference_index_path("/profile/alias-list/alias/alias-member-list/alias-member/alias-name")};
        return found;
    }

    const int from_ = refs().from;
    const int to_ = refs().to;
    const int member_ = refs().member;
    // One buffer serves the queries of both named and holders. Each is done with it before it
    // returns, so the node pointers must not be kept past a call.
    std::vector<xmlNodePtr> users_;
};

// The alias a DNAT rule names on behalf of `name`: itself, or the first
// alias holding it (depth first through the holders) that a rule names.
// The index answers for the names the walk meets, so an add pays for the
// aliases that hold it, not for the list; where it cannot, the list is
// walked.
std::optional<std::string> dnat_alias_of(const std::string &name) {
    // Follows the same order of visits as dnat_alias_walked. Change the two together, since the
    // alias found here is the one the refusal messages show.
    dnat_index index;
    bool named = false;
    if (!index.named(name, named)) return dnat_alias_walked(name);
    if (named) return name;
    std::unordered_set<std::string> seen{name};
    std::vector<std::string> stack{name}, holders;
    while (!stack.empty()) {
        std::string current = stack.back();
        stack.pop_back();
        // When the index fails partway, the partial search is dropped and the full walk starts
        // again from the original name, so results of the two sources are never mixed.
        if (!index.holders(current, holders)) return dnat_alias_walked(name);
        // Pushed in reverse so that the first holder is searched first.
        for (auto it = holders.rbegin(); it != holders.rend(); ++it) {
            if (!seen.insert(*it).second) continue;
            if (!index.named(*it, named)) return dnat_alias_walked(name);
            if (named) return *it;
            stack.push_back(*it);
        }
    }
    return std::nullopt;
}

// Does nothing unless a DNAT rule reaches this alias, directly or through a holder. Then each
// member must be something DNAT can use, and the first that is not ends the check. d is the alias
// the rule names and n the one being changed; they are equal when the rule names this alias
// itself.
int dnat_use(int session, const Abs_Alias_Type *alias, const std::vector<Abs_Alias_Member_Type *> &members) {
    std::string n = alias_name(alias);
    std::optional<std::string> d = dnat_alias_of(n);
    if (!d) return 0;
    std::string sn = kit::message_text(n), sd = kit::message_text(*d);
    // One record of visited names is shared by the walks of all members, and it starts with the
    // alias being changed already marked.
    dnat_walk_seen seen;
    seen.aliases.insert(n);
    for (const Abs_Alias_Member_Type *m : members) {
        if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME) {
            if (abs_dnat_alias_walk(session, text_of(m->u.alias_name), *d, n.c_str(), seen) != 0) return -1;
            continue;
        }
        if (m->tag != ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE) return kit::fail(session, "An alias member is neither an alias nor an address");
        const tuple_t &t = m->u.tuple;
        // A user other than "Any" makes the member unusable for DNAT whatever its address is, and
        // so does an abs user marked in the presence bits. This is tested before the address kind
        // for that reason.
        bool user = (kit::has_text(t.user) && std::strcmp(text_of(t.user), "Any") != 0) ||
                    (t.presence & ABS_ALIAS_MEMBER_TYPE_GROUP_1_HAS_ABS_USER) != 0;
        if (user) {
            // Messages 464 and 462 name both aliases, for a rule that reaches this one through a
            // holder. Messages 463 and 461 name one, for a rule that uses this alias directly.
            if (*d != n)
                kit::catalogue(session, 464, {sn, sd});
            else
                kit::catalogue(session, 463, {sd});
            return -1;
        }
        switch (t.address.tag) {
            case K_HOST:
            case K_RANGE:
            case K_NETWORK:
                break;
            case K_ADDRESS:
                // "Any" is accepted without a lookup. Another named address is followed by
                // abs_dnat_group_walk, because what it stands for must suit DNAT as well.
                if (std::strcmp(text_of(t.address.u.address), "Any") != 0 &&
                    abs_dnat_group_walk(session, text_of(t.address.u.address), *d, n.c_str(), seen) != 0)
                    return -1;
                break;
            case K_HOST6:
            case K_RANGE6:
            case K_NETWORK6:
                if (*d != n)
                    kit::catalogue(session, 462, {sn, sd});
                else
                    kit::catalogue(session, 461, {sd});
                return -1;
            case K_DOMAIN:
                kit::catalogue(session, 507, {sd});
                return -1;
            default:
                return kit::fail(session, "An alias used by a DNAT rule can hold no wildcard or dynamic address");
        }
    }
    return 0;
}

// A usable IPv4 host of the exception list: dotted, first octet not 0,
// outside 127.0.0.0/8.
bool exception_host(const char *text) {
    // An unparsable text fails here too, so a true result also guarantees that ipv4(text) holds a
    // value. The range and network cases below rely on that when they dereference it.
    std::optional<uint32_t> a = ipv4(text);
    return a && (*a >> 24) != 0 && (*a >> 24) != 127;
}

int exception_list(int session, const Abs_Alias_Type *alias, const std::vector<Abs_Alias_Member_Type *> &members) {
    // The rule binds a single alias, recognized by its exact name; every other alias passes at
    // once.
    if (std::strcmp(alias_name(alias), "QV-Exception-List") != 0) return 0;
    for (const Abs_Alias_Member_Type *m : members) {
        // Members that are aliases are not followed here; only the addresses written directly in
        // the list are tested.
        if (m->tag != ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE) continue;
        const auto &u = m->u.tuple.address.u;
        switch (m->u.tuple.address.tag) {
            case K_HOST:
                if (!exception_host(text_of(u.host_ip_addr))) {
                    kit::catalogue(session, 83, {kit::message_text(text_of(u.host_ip_addr))});
                    return -1;
                }
                break;
            case K_RANGE: {
                const char *start = text_of(u.range.start_ip_addr), *end = text_of(u.range.end_ip_addr);
                for (const char *e : {start, end})
                    if (!exception_host(e)) {
                        kit::catalogue(session, 83, {kit::message_text(e)});
                        return -1;
                    }
                if (*ipv4(start) >= *ipv4(end)) {
                    kit::catalogue(session, 104, {kit::message_text(start), kit::message_text(end)});
                    return -1;
                }
                break;
            }
            case K_NETWORK: {
                const char *address = text_of(u.network.ip_network_addr);
                if (!exception_host(address)) {
                    kit::catalogue(session, 83, {kit::message_text(address)});
                    return -1;
                }
                uint32_t mask = prefix_mask(u.network.ip_mask);
                if ((*ipv4(address) & mask) != *ipv4(address)) {
                    // The mask goes back to network byte order for inet_ntop, so the message shows
                    // it dotted: a /16 appears as 255.255.0.0.
                    in_addr dotted{htonl(mask)};
                    char text[INET_ADDRSTRLEN] = {};
                    inet_ntop(AF_INET, &dotted, text, sizeof text);
                    kit::catalogue(session, 117, {kit::message_text(address), std::string(text)});
                    return -1;
                }
                break;
            }
            default:
                break;
        }
    }
    return 0;
}

int domain_members(const std::vector<Abs_Alias_Member_Type *> &members) {
    int count = 0;
    for (const Abs_Alias_Member_Type *m : members)
        if (m->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE && m->u.tuple.address.tag == K_DOMAIN) ++count;
    return count;
}

// The domain names of this alias and of the stored alias of its name against
// the platform's recommended number: a trace line at most, never a refusal.
// Without a known limit nothing is read.
void domain_count(int session, const Abs_Alias_Type *alias, const std::vector<Abs_Alias_Member_Type *> &members) {
    // A limit of zero or less counts as unknown. Returning here spares the lookup and the decoding
    // of the stored alias.
    if (fqdn_limit_query() <= 0) return;
    int count = domain_members(members);
    if (kit::has_text(alias->name) &&
        kit::exists(session, kit::xpath("/profile/alias-list/alias[name={}]", alias_name(alias)))) {
        std::optional<std::string> stored =
            kit::get(session, kit::xpath("/profile/abs-alias-list/abs-alias[name={}]", alias_name(alias)));
        kit::record<Abs_Alias_Type> record(KIT_BINDING(abs_alias), "abs-alias");
        // A stored alias that is missing or cannot be decoded adds nothing to the count, since
        // this function has no way to refuse.
        if (stored && record.valid() && record.decode(*stored) == 0)
            count += domain_members(kit::items<Abs_Alias_Member_Type>(record->abs_alias_member_list._elemList));
    }
    fqdn_limit_note(session, count);
}

// Runs the checks in order and stops at the first refusal. The member rules come first, so later
// checks see only alias and address members, and self_reference comes before the checks that need
// the alias's name. domain_count returns nothing and so cannot affect the outcome.
int alias_rules(int session, const Abs_Alias_Type *alias) {
    std::vector<Abs_Alias_Member_Type *> members =
        kit::items<Abs_Alias_Member_Type>(alias->abs_alias_member_list._elemList);
    if (abs_alias_member_rules(session, members) != 0 || self_reference(session, alias, members) != 0 ||
        direct_cycle(session, alias, members) != 0 || custom_dynamic_alone(session, alias, members) != 0 ||
        dnat_use(session, alias, members) != 0)
        return -1;
    domain_count(session, alias, members);
    if (exception_list(session, alias, members) != 0) return -1;
    return 0;
}

// A whole list given at once: each alias by the same rules.
int whole_list(int session, const char *xml) {
    // The record owns the decoded list. The list and alias pointers below point into it, so it
    // must live until the loop is done.
    kit::fragment_record<Abs_Alias_List_Type> list_record(KIT_BINDING(abs_alias_list), "abs-alias-list", xml, session);
    if (list_record.status() != 0) return kit::fail(session, "The abstract alias list could not be read");
    const Abs_Alias_List_Type *list = list_record.get();
    for (const Abs_Alias_Type *alias : kit::items<Abs_Alias_Type>(list->_elemList))
        if (alias_rules(session, alias) != 0) return -1;
    return 0;
}

// Accepts a fragment rooted either at the whole list or at a single alias, told apart by the root
// element's name. Both forms end in alias_rules, so a rule added there covers both.
int abs_alias_list_validate(int session, const char *, const char *, char *, const char *xml) {
    // A delete brings no members to check, so it is let through before the test that demands a
    // fragment.
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "An abstract alias of abs-alias-list must come with its fragment");
    if (kit::root_name(xml) == "abs-alias-list") return whole_list(session, xml);
    kit::fragment_record<Abs_Alias_Type> alias_record(KIT_BINDING(abs_alias), "abs-alias", xml, session);
    if (alias_record.status() != 0) return kit::fail(session, "The abstract alias could not be read");
    const Abs_Alias_Type *alias = alias_record.get();
    return alias_rules(session, alias);
}

// Ties the validator to the abs-alias-list path by registration; nothing else in this file calls
// it by name.
KIT_REGISTER(abs_alias_row, kit::register_validator("abs-alias-list", abs_alias_list_validate));

}  // namespace

// Checks the members against each other and one by one, without needing the alias that holds them.
// It stands outside the unnamed namespace so that other validators can call it too.
int abs_alias_member_rules(int session, const std::vector<Abs_Alias_Member_Type *> &members) {
    // The positions of the members of each identity, so that a member meets
    // its later equals without a pass over the others.
    std::unordered_map<std::string, std::vector<size_t>> positions;
    std::vector<std::optional<std::string>> identities;
    identities.reserve(members.size());
    // Identities are computed once and kept by index. Positions are appended in rising order, so
    // duplicates are reported in the order of the list.
    for (size_t i = 0; i < members.size(); ++i) {
        identities.push_back(identity(members[i]));
        if (identities.back()) positions[*identities.back()].push_back(i);
    }
    for (size_t i = 0; i < members.size(); ++i) {
        if (wildcard_check(session, members[i]) != 0 || wireless_check(session, members[i]) != 0) return -1;
        if (!identities[i]) continue;
        const std::vector<size_t> &same = positions[*identities[i]];
        bool collided = false;
        for (size_t j : same) {
            // Looks only at later positions, so a member never meets itself. For members A, B, A
            // the positions of A are 0 and 2, and the repeat at 2 is reported while the loop
            // stands at 0.
            if (j <= i) continue;
            collided = true;
            const Abs_Alias_Member_Type *later = members[j];
            if (later->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME)
                return already_exists(session, kit::message_text(text_of(later->u.alias_name)));
            // For addresses the return value is left aside so that every later equal is reported
            // before the refusal below. A repeated alias name, in contrast, is refused at its
            // first repeat.
            already_exists(session, kit::message_text(member_key_text(later->u.tuple)));
        }
        if (collided) return -1;
    }
    return 0;
}

}  // namespace validators
