// The abstract-policy read: the stored record of /profile/abs-policy-list
// answered in the caller's form, its alias names turned back into member
// lists and its connection-alarm name into the alarm itself. Policies whose
// aliases only name other aliases are answered on the document tree; the
// others go through the records.
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/policy/abs_alias.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/alarm_items.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/policy/abs_policy_model.h"
#include "mgmtapi/objects/policy/abs_policy_stored.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

namespace {

// Both tags serve twice: as the element names written into the answer and as parts of the XPaths
// built from them, so a change here moves the lookups along with the output.
const char *const kListTag = "abs-policy-list";
const char *const kItemTag = "abs-policy";
const char *const kSnatMark = ".snat";
const char *const kAny = "Any";
const char *const kPcy = ".pcy";
// Each is compared with the whole property value, not tested as a bit: a property of 24 (8 + 16)
// counts as neither placed nor derived.
const int kPlacedProperty = 8, kDerivedProperty = 16, kManagedProperty = 128;

// The first item named `name` of a list below the configuration's root, as
// "/profile/<list>/<item>[name=...]" selects it: the list's name index
// answers when the configuration holds the list once, the XPath otherwise.
xmlNodePtr stored_item(const char *list, const char *item, const std::string &name) {
    // The count matters as much as the pointer: with two lists of the same tag, `only` holds the
    // last one, and its index would miss items of the first.
    xmlNodePtr only = nullptr;
    int lists = 0;
    if (xmlNodePtr root = kit::profile_root())
        for (xmlNodePtr c = root->children; c != nullptr; c = c->next)
            if (kit::plain_element(c, list)) only = c, ++lists;
    // An engaged result is final even when the pointer in it is null, which callers read as a
    // missing item. Only a disengaged one, where the index gives no answer, goes on to the XPath.
    if (lists == 1)
        if (std::optional<xmlNodePtr> found = kit::item_by_name(only, item, name)) return *found;
    // The braces in the pattern stay for kit::xpath to fill with the name. The concatenated string
    // is a temporary, but it lives until the whole expression is done, so its c_str() is good for
    // the call.
    return kit::first_node(kit::xpath((std::string("/profile/") + list + "/" + item + "[name={}]").c_str(), name));
}

// ---- Timings ------------------------------------------------------------------

struct read_timings {
    // The scopes behind these counters nest, so the times must not be summed: total holds loop,
    // loop holds convert, alarm, from_members and to_members, and the last two hold the alias,
    // group and auth reads.
    int policies = 0;
    int total = 0, direct_read = 0, wrap = 0, decode = 0, loop = 0, convert = 0, alarm = 0, from_members = 0,
        to_members = 0, alias_reads = 0, group_reads = 0, auth_reads = 0, encode = 0, release = 0, unwrap = 0;
    int alias_lookups = 0, group_lookups = 0, auth_lookups = 0;
};

using steady = std::chrono::steady_clock;

// Adds the milliseconds of its scope to a counter.
class timed {
public:
    // The counter is kept by reference and written in the destructor, so it has to outlive the
    // scope being timed.
    explicit timed(int &counter) : counter_(counter), start_(steady::now()) {}
    ~timed() {
        // Each scope is cut to whole milliseconds before it is added: three lookups of 0.9 ms add
        // 0, not 2. The lookup counts in read_timings show work that is too short to appear as
        // time.
        counter_ += static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(steady::now() - start_).count());
    }
    // A copy would run the destructor a second time and add the same span twice.
    timed(const timed &) = delete;
    timed &operator=(const timed &) = delete;

private:
    int &counter_;
    steady::time_point start_;
};

bool perf_enabled() {
    // The environment is read on the first call and the result kept for the life of the process,
    // so setting the variable later changes nothing. Any non-empty value switches the report on,
    // "0" included.
    static const bool enabled = [] {
        const char *value = std::getenv("SHOW_ABS_POLICY_PERF");
        return value != nullptr && value[0] != '\0';
    }();
    return enabled;
}

// The timing line goes to the session's list only: the library never
// writes to the standard streams. The XPath is cut to 128 characters.
void perf_report(int session, const std::string &xpath, const read_timings &t) {
    // Values and format are matched by position alone, so a counter added to one has to go into
    // the same place in the other. The three lookup counts at the end share one label.
    kit::error(session, kit::ERR_INFO,
               "PERF abs_policy_get_cb xpath=%s policies=%d total_ms=%d _mgmtapi_get_direct_ms=%d wrap_ms=%d "
               "mgmtapi_xml2c_ms=%d per_policy_loop_ms=%d __policy_to_abs_policy_ms=%d __alarm_to_abs_alarm_ms=%d "
               "__alias_list_to_abs_alias_member_list_from_ms=%d __alias_list_to_abs_alias_member_list_to_ms=%d "
               "_mgmtapi_get_alias_ms=%d _mgmtapi_get_address_group_ms=%d _mgmtapi_get_auth_group_ms=%d "
               "mgmtapi_c2xml_ms=%d memfree_ms=%d unwrap_ms=%d lookups_alias/addr/auth=%d/%d/%d",
               kit::message_text(xpath, 128).c_str(), t.policies, t.total, t.direct_read, t.wrap, t.decode, t.loop, t.convert, t.alarm,
               t.from_members, t.to_members, t.alias_reads, t.group_reads, t.auth_reads, t.encode, t.release,
               t.unwrap, t.alias_lookups, t.group_lookups, t.auth_lookups);
}

// ---- Tree helpers ------------------------------------------------------------------

bool is_element(xmlNodePtr node) { return node->type == XML_ELEMENT_NODE; }

// A null node gives null, which lets callers pass on the result of an earlier lookup untested.
// With several children of that name the first one counts.
xmlNodePtr child_named(xmlNodePtr node, const char *name) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next)
        if (kit::plain_element(child, name)) return child;
    return nullptr;
}

// Text and comment nodes do not count, so a container holding nothing but line breaks and blanks
// is taken for a leaf.
bool has_element_children(xmlNodePtr node) {
    for (xmlNodePtr child = node ? node->children : nullptr; child != nullptr; child = child->next)
        if (is_element(child)) return true;
    return false;
}

// The records' writer writes an empty record as <x/> and an empty text as
// <x></x>; the tree cannot tell them apart, so the records of an abstract
// policy are named here.
bool is_record_element(const char *name) {
    // The match is by name alone, at any depth. A record left out of this table would come out as
    // <x></x> when empty, and the two roads would then answer the same policy differently.
    static const char *const records[] = {
        "abs-from-alias-member-list", "abs-to-alias-member-list", "abs-alias-member", "abs-user",
        "source-port-list", "port", "muvpn-users-list", "muvpn-user", "muvpn-allowed-resource-list", "resource",
        "settings", "qos-marking", "marking-method", "proxy-marking", "audio", "video", "data",
        "icmp-error-handling", "tag-list", "custom-dynamic-addrs"};
    for (const char *record : records)
        if (std::strcmp(record, name) == 0) return true;
    return false;
}

// Entities as the records' writer puts them.
void put_escaped(std::string &out, const std::string &text) {
    // Going byte by byte is fine for UTF-8, since the bytes of a multi-byte character are all
    // above the ASCII range tested here. The carriage return needs a character reference because
    // an XML parser turns a literal one into a line feed.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
}

// A start tag below the root begins a line; an end tag after children
// begins one at every level.
void put_indent(std::string &out, int depth) {
    // At depth 0 nothing is written, so an answer of one policy starts directly with its tag. At
    // depth 2 it is a line break and six blanks.
    if (depth > 0) {
        out += '\n';
        out.append(static_cast<size_t>(depth) * 3, ' ');
    }
}
// Unlike put_indent this breaks the line at depth 0 too, which puts the closing tag of a single
// policy on a line of its own.
void put_end_indent(std::string &out, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 3, ' ');
}

// The tags and the text stay on one line because any break between them would become part of the
// value. An empty text gives <x></x>.
void put_text_element(std::string &out, const char *name, const std::string &text, int depth) {
    put_indent(out, depth);
    out += std::string("<") + name + ">";
    put_escaped(out, text);
    out += std::string("</") + name + ">";
}

// An element in the layout of the records' writer: each element on its own
// line, three blanks a level, texts inline.
void put_element(std::string &out, xmlNodePtr node, int depth) {
    const char *name = reinterpret_cast<const char *>(node->name);
    // A leaf is either a text or an empty record, and the tree alone does not tell which, so the
    // name decides. Attributes are not written in either case.
    if (!has_element_children(node)) {
        if (!is_record_element(name)) return put_text_element(out, name, svc::node_text(node), depth);
        put_indent(out, depth);
        out += std::string("<") + name + "/>";
        return;
    }
    put_indent(out, depth);
    out += std::string("<") + name + ">";
    // Just the child elements are carried over. The blanks between them in the stored document are
    // dropped, since the indentation is made anew from the depth.
    for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
        if (is_element(child)) put_element(out, child, depth + 1);
    put_end_indent(out, depth);
    out += std::string("</") + name + ">";
}

// ---- Fast road: on the document tree ------------------------------------------------------

// Top-level members of an abstract policy in schema order, and whether the
// answer carries them as stored.
struct answer_member {
    // `kept` is false both for members that are dropped and for the two member lists, which
    // fast_policy builds itself before it looks at the flag.
    const char *name;
    bool kept;
};
// The order of this table is the order of the answer, whatever the order in the document. A stored
// member that is not listed here is left out without notice, so a new member of the schema needs a
// row.
const answer_member kAnswerOrder[] = {
    {"name", true},        {"common-name", true},  {"property", true},
    {"service", true},     {"tls-setting", true},  {"description", true},
    {"type", true},        {"enabled", true},      {"firewall", true},
    {"reject-action", true}, {"traffic-type", true}, {"abs-from-alias-member-list", false},
    {"abs-to-alias-member-list", false}, {"from-alias-list", false}, {"to-alias-list", false},
    {"source-port-enabled", true}, {"source-port-list", true}, {"policy-nat", true},
    {"abs-policy-routing", false}, {"abs-connection-alarm", false}, {"muvpn-group", true},
    {"muvpn-users-list", true}, {"muvpn-allowed-resource-list", true}, {"settings", true},
    {"policy-list", false}, {"app-action", true}, {"tag-list", true},
};

// The alias names of a stored alias list as member names; false when the
// tree cannot answer (a missing alias, a member with an address).
bool alias_names_to_members(xmlNodePtr list, int property, std::vector<std::string> &members) {
    // The names are resolved one level deep: if the policy's alias has the members "Trusted" and
    // "Web.snat", the result is "Trusted", even when that is itself an alias with members. Order
    // and duplicates are kept.
    for (xmlNodePtr alias = list->children; alias != nullptr; alias = alias->next) {
        if (!kit::plain_element(alias, "alias")) continue;
        std::string name = svc::node_text(alias);
        // In a policy with this property "Any" stands for itself and needs no stored alias. With
        // another property it is looked up like the rest, and its members take its place.
        if (property == kPlacedProperty && name == kAny) {
            members.push_back(name);
            continue;
        }
        kit::built_xpath xpath = kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list", name);
        if (!xpath) return false;
        kit::selection found(kit::document(), *xpath);
        // This covers an alias that does not exist as well as one without a member list. A member
        // list that is there but empty passes and adds nothing.
        if (found.empty()) return false;
        for (xmlNodePtr member = found[0]->children; member != nullptr; member = member->next) {
            if (!kit::plain_element(member, "alias-member")) continue;
            xmlNodePtr alias_name = child_named(member, "alias-name");
            // A member without an alias name holds something the tree road does not convert, so
            // the policy is left to the records. Names collected so far stay in `members`, but the
            // caller drops them.
            if (alias_name == nullptr) return false;
            std::string member_name = svc::node_text(alias_name);
            // The mark is looked for anywhere in the name, not just at its end.
            // alias_list_to_abs_member_list applies the same test, and the two have to stay alike.
            if (member_name.find(kSnatMark) == std::string::npos) members.push_back(member_name);
        }
    }
    return true;
}

// Callers pass a non-empty list; an empty one is left out of the answer altogether. With depth 2
// the list tag stands at 6 blanks, each member at 9 and its alias-name at 12.
void put_member_list(std::string &out, const char *tag, const std::vector<std::string> &members, int depth) {
    put_indent(out, depth);
    out += std::string("<") + tag + ">";
    for (const std::string &member : members) {
        put_indent(out, depth + 1);
        out += "<abs-alias-member>";
        put_text_element(out, "alias-name", member, depth + 2);
        put_end_indent(out, depth + 1);
        out += "</abs-alias-member>";
    }
    put_end_indent(out, depth);
    out += std::string("</") + tag + ">";
}

// The settings as stored, without the connection-alarm name and an empty
// traffic-management name.
void put_settings(std::string &out, xmlNodePtr settings, int depth) {
    put_indent(out, depth);
    out += "<settings>";
    bool any = false;
    for (xmlNodePtr child = settings->children; child != nullptr; child = child->next) {
        // Skipping the alarm name loses nothing here: fast_policy has already turned away a policy
        // whose alarm name is not empty.
        if (!is_element(child) || kit::plain_element(child, "connection-rate-alarm")) continue;
        if (kit::plain_element(child, "traffic-mgmt") && svc::node_text(child).empty()) continue;
        put_element(out, child, depth + 1);
        any = true;
    }
    if (!any) {
        // The start tag goes out before it is known whether a child follows. If none does, it is
        // still the last thing in `out`, so cutting its length and writing the empty form keeps
        // the indentation in front of it.
        out.resize(out.size() - std::strlen("<settings>"));
        out += "<settings/>";
        return;
    }
    put_end_indent(out, depth);
    out += "</settings>";
}

// One stored policy in the caller's form; false when the tree cannot answer.
bool fast_policy(xmlNodePtr policy, int depth, std::string &out) {
    // All tests that can turn the policy away come before the first write to `out`, so a false
    // return leaves the text as it was. A new test belongs above the first put_indent.
    std::unordered_map<std::string, xmlNodePtr> members;
    for (xmlNodePtr child = policy->children; child != nullptr; child = child->next) {
        if (!is_element(child)) continue;
        // The records read a member in any namespace by its local name; the
        // tree's tests are of plain names: the records answer.
        if (child->ns != nullptr) return false;
        // A repeated member is refused by the records; they answer.
        if (!members.emplace(reinterpret_cast<const char *>(child->name), child).second) return false;
    }
    // Gives null for a member the policy does not have, which the checks below rely on.
    auto member = [&](const char *name) -> xmlNodePtr {
        auto found = members.find(name);
        return found == members.end() ? nullptr : found->second;
    };
    xmlNodePtr settings = member("settings");
    if (settings != nullptr) {
        for (xmlNodePtr child = settings->children; child != nullptr; child = child->next)
            if (is_element(child) && child->ns != nullptr) return false;
        xmlNodePtr alarm = child_named(settings, "connection-rate-alarm");
        // A policy with a connection alarm needs the alarm itself in the answer, and only the
        // record road builds that. An empty name means no alarm and can stay on this road.
        if (alarm != nullptr && !svc::node_text(alarm).empty()) return false;
    }
    int property = 0;
    // A missing property stays 0, and atoi gives 0 for text that does not start with a number.
    // With 0 no alias name gets the special treatment of a placed policy.
    if (xmlNodePtr stored = member("property")) property = std::atoi(svc::node_text(stored).c_str());
    std::vector<std::string> from, to;
    xmlNodePtr from_list = member("from-alias-list"), to_list = member("to-alias-list");
    // Both lists are resolved in full before anything is written. If an alias is missing, the
    // record road takes over and answers with the members it could build.
    if (from_list != nullptr && !alias_names_to_members(from_list, property, from)) return false;
    if (to_list != nullptr && !alias_names_to_members(to_list, property, to)) return false;

    put_indent(out, depth);
    out += "<abs-policy>";
    for (const answer_member &entry : kAnswerOrder) {
        // The two member lists have to be caught before the stored members are looked up: their
        // rows are marked as not kept and would otherwise be skipped.
        if (std::strcmp(entry.name, "abs-from-alias-member-list") == 0) {
            if (!from.empty()) put_member_list(out, entry.name, from, depth + 1);
            continue;
        }
        if (std::strcmp(entry.name, "abs-to-alias-member-list") == 0) {
            if (!to.empty()) put_member_list(out, entry.name, to, depth + 1);
            continue;
        }
        xmlNodePtr node = entry.kept ? member(entry.name) : nullptr;
        if (node == nullptr) continue;
        // `node` is not null at this point, so a policy without settings cannot match here by two
        // null pointers being equal.
        if (node == settings) {
            put_settings(out, node, depth + 1);
        } else if (std::strcmp(entry.name, "policy-nat") == 0) {
            // An empty policy-nat is left out instead of written as an empty element, as
            // policy_to_abs_policy does for the records.
            std::string nat = svc::node_text(node);
            if (!nat.empty()) put_text_element(out, entry.name, nat, depth + 1);
        } else {
            put_element(out, node, depth + 1);
        }
    }
    put_end_indent(out, depth);
    out += "</abs-policy>";
    return true;
}

// ---- Full road: through the records -------------------------------------------------------

// A group the policy's alias derived for one literal member: the alias
// name, a dot, a number and ".pcy", with a derived property.
bool is_policy_derived_group(const std::string &alias, const std::string &group, int property) {
    // Without one of these two properties a group is reported by name, even if its name has the
    // derived form.
    if (property != kDerivedProperty && property != kManagedProperty) return false;
    const size_t suffix = std::strlen(kPcy);
    // The least length is the alias, a dot, one digit and the suffix with its own dot. For the
    // alias "Web" that is 3 + 2 + 4 = 9, so "Web.1.pcy" just fits. Testing the size first keeps
    // the index and the subtraction after it within the string.
    if (group.size() < alias.size() + 2 + suffix || group.compare(0, alias.size(), alias) != 0 ||
        group[alias.size()] != '.' || group.compare(group.size() - suffix, suffix, kPcy) != 0)
        return false;
    // For the alias "Web" and the group "Web.12.pcy" the digits run from 4 up to 10 - 4 = 6, which
    // is "12". A name like "Web.a1.pcy" fails in the loop and counts as a group of its own.
    const size_t digits_start = alias.size() + 1, digits_end = group.size() - suffix;
    if (digits_end <= digits_start) return false;
    for (size_t i = digits_start; i < digits_end; ++i)
        if (group[i] < '0' || group[i] > '9') return false;
    return true;
}

void set_named_address(Abs_Alias_Member_Type_group_1 &tuple, const mgmt_text &name) {
    // The tag and the union member have to be set together, since the tag tells which member of
    // the union is in use.
    tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_ADDRESS;
    tuple.address.u.address = name;
}

// The member's address: the literal of a group the alias derived, else the
// group by name. -1 for a group that is missing or does not decode.
int abs_address_from_group(const std::string &alias, const mgmt_text &address,
                           Abs_Alias_Member_Type_group_1 &tuple, read_timings &t) {
    // The address must have a text; alias_list_to_abs_member_list tests for null before it calls
    // this.
    const std::string name = text_of(address);
    // "Any" is passed on by name without a lookup, so it needs no stored group.
    if (name == kAny) {
        set_named_address(tuple, address);
        return 0;
    }
    xmlNodePtr stored = nullptr;
    {
        // The inner scope ends the timer after the lookup, so decoding the group is not counted as
        // read time.
        timed step(t.group_reads);
        ++t.group_lookups;
        stored = kit::first_node(kit::xpath("/profile/address-group-list/address-group[name={}]", name));
    }
    if (!stored) return -1;
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    if (group.decode(stored) != 0) return -1;
    // The field counts only when its presence bit is set. The 0 used otherwise is no derived
    // property, so such a group is answered by its name.
    int property = (group->presence & ADDRESS_GROUP_TYPE_HAS_PROPERTY) ? group->property : 0;
    mgmt_list_node *first = group->addr_group_member._elemList.head;
    // A derived group without members has no literal to show, so it falls back to its name too.
    if (!is_policy_derived_group(alias, name, property) || first == nullptr) {
        set_named_address(tuple, address);
        return 0;
    }
    // The first member alone is read, since a derived group stands for one literal. The caller
    // thus sees the address itself and not the name of the group made for it.
    group_member_to_abs_address(tuple.address,
                                static_cast<const Addr_Group_Member_Type_member *>(first->data)->address);
    return 0;
}

// The abstract user of a member from the first item of its auth group.
int abs_user_from_auth_group(int session, Abs_Alias_Member_Type_group_1 &tuple,
                             const Auth_Group_Type_auth_group_item_item &item) {
    // The type, name and domain set first are provisional: an item without a domain may have them
    // replaced further down. On -1 the caller does not append the member, so a half-filled user
    // does not reach the list.
    Abs_User_Type &user = tuple.abs_user;
    tuple.presence |= ABS_ALIAS_MEMBER_TYPE_GROUP_1_HAS_ABS_USER;
    user.type = item.type;
    if (!set_copy(user.name, auth_group_item_id(item))) return -1;
    const char *domain = auth_group_item_domain(item);
    // An item with its own domain is complete, and its type stays as stored even if it is
    // ITEM_GROUP. The steps below are for items without one.
    if (domain[0] != '\0') return set_copy(user.auth_domain, domain) ? 0 : -1;
    // Without a domain, an item that is not a group becomes a plain user in the domain "Any",
    // whatever its stored type was.
    if (item.type != ITEM_GROUP) {
        user.type = ITEM_USER;
        return set_copy(user.auth_domain, kAny) ? 0 : -1;
    }
    // An item naming another auth group: kind and domain of that group's
    // first item.
    xmlNodePtr stored =
        kit::first_node(kit::xpath("/profile/auth-group-list/auth-group[name={}]", auth_group_item_id(item)));
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "failed to get auth-group-name");
        return -1;
    }
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (group.decode(stored) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert auth-group(abs-user)");
        return -1;
    }
    mgmt_list_node *first = group->auth_group_item._elemList.head;
    // The referred group exists but has no items, so the name set above is replaced as well and
    // the result is the user "Any" in the domain "Any".
    if (first == nullptr) {
        user.type = ITEM_USER;
        return set_copy(user.name, kAny) && set_copy(user.auth_domain, kAny) ? 0 : -1;
    }
    const auto *referred = static_cast<const Auth_Group_Type_auth_group_item_item *>(first->data);
    // The reference is followed one step and no further: a first item that is a group again
    // becomes ITEM_MEMBERSHIP. The name stays that of the referred group; just the type and the
    // domain come from its item.
    user.type = referred->type == ITEM_GROUP ? ITEM_MEMBERSHIP : referred->type;
    const char *referred_domain = auth_group_item_domain(*referred);
    return set_copy(user.auth_domain, referred_domain[0] != '\0' ? referred_domain : kAny) ? 0 : -1;
}

// The abstract user of a tuple from the auth group its user names; none
// for "Any" or a group without items. -1 for a missing group.
int abs_user_of(int session, Abs_Alias_Member_Type_group_1 &tuple, read_timings &t) {
    // Reads the user already copied into the tuple, so the caller has to fill that in first.
    const std::string user = text_of(tuple.user);
    // The presence bit of the abstract user stays unset here, so success does not mean that a user
    // was added.
    if (user == kAny) return 0;
    xmlNodePtr stored = nullptr;
    {
        timed step(t.auth_reads);
        ++t.auth_lookups;
        stored = kit::first_node(kit::xpath("/profile/auth-group-list/auth-group[name={}]", user));
    }
    if (!stored) return -1;
    kit::record<Auth_Group_Type> group(KIT_BINDING(auth_group), "auth-group");
    if (group.decode(stored) != 0) return -1;
    mgmt_list_node *first = group->auth_group_item._elemList.head;
    // A group without items is no failure: the member is kept and has no abstract user. A missing
    // group, by contrast, ends the whole list.
    if (first == nullptr) return 0;
    return abs_user_from_auth_group(session, tuple,
                                    *static_cast<const Auth_Group_Type_auth_group_item_item *>(first->data));
}

bool append_member(Abs_Alias_Member_List_Type *list, Abs_Alias_Member_Type *member) {
    // A result of 0 or less counts as a failed append.
    return kit::list_append(abs_alias_member_list_append, list, member) > 0;
}

// One stored alias list into abstract members; -1 at the first missing
// object, what was built so far staying.
int alias_list_to_abs_member_list(int session, const mgmt_list &aliases, Abs_Alias_Member_List_Type *out, int property,
                          read_timings &t) {
    for (const mgmt_list_node *node = aliases.head; node != nullptr; node = node->next) {
        const mgmt_text &alias_name = *static_cast<const mgmt_text *>(node->data);
        const std::string name = text_of(alias_name);
        // Has to match the same test in alias_names_to_members, or the answer would depend on the
        // road taken.
        if (property == kPlacedProperty && name == kAny) {
            auto *member = kit::item_new<Abs_Alias_Member_Type>(abs_alias_member_init);
            if (member == nullptr) return -1;
            member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME;
            member->u.alias_name = alias_name;
            if (!append_member(out, member)) return -1;
            continue;
        }
        xmlNodePtr stored = nullptr;
        {
            timed step(t.alias_reads);
            ++t.alias_lookups;
            // Goes through the name index where it can, as this runs once for each alias of each
            // policy.
            stored = stored_item("alias-list", "alias", name);
        }
        if (!stored) return -1;
        kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
        if (alias.decode(stored) != 0) return -1;
        for (mgmt_list_node *m = alias->alias_member_list._elemList.head; m != nullptr; m = m->next) {
            const auto *from = static_cast<const Alias_Member_Type *>(m->data);
            if (from->member.tag == ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME) {
                // Such names are passed over before an item is made for them, so the skip leaves
                // nothing to release.
                if (std::strstr(text_of(from->member.u.alias_name), kSnatMark) != nullptr) continue;
                auto *member = kit::item_new<Abs_Alias_Member_Type>(abs_alias_member_init);
                if (member == nullptr) return -1;
                member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME;
                member->u.alias_name = from->member.u.alias_name;
                if (!append_member(out, member)) return -1;
                continue;
            }
            // Members that are neither an alias name nor a tuple are passed over without ending
            // the list.
            if (from->member.tag != ALIAS_MEMBER_TYPE_CHOICE_TAG_TUPLE) continue;
            const Alias_Member_Type_choice_group_1 &tuple = from->member.u.tuple;
            auto *member = kit::item_new<Abs_Alias_Member_Type>(abs_alias_member_init);
            if (member == nullptr) return -1;
            member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE;
            Abs_Alias_Member_Type_group_1 &to = member->u.tuple;
            // The user has to be in place before abs_user_of runs below, because that function
            // takes the name from the new tuple and not from the stored one.
            to.user = tuple.user;
            to.interface = tuple.interface;
            // The presence bit travels with the value: setting one without the other would either
            // hide the device or show one that was not stored.
            if (tuple.presence & ALIAS_MEMBER_TYPE_CHOICE_GROUP_1_HAS_DEVICE) {
                to.device = tuple.device;
                to.presence |= ABS_ALIAS_MEMBER_TYPE_GROUP_1_HAS_DEVICE;
            }
            // The address is resolved before the user, and the first failure ends the list. A
            // tuple without an address text fails as well, which also keeps a null text away from
            // abs_address_from_group.
            if (tuple.address.text == nullptr || abs_address_from_group(name, tuple.address, to, t) != 0 ||
                abs_user_of(session, to, t) != 0)
                return -1;
            // A member joins the list only when its address and user are complete, so a partial
            // list is made of whole members.
            if (!append_member(out, member)) return -1;
        }
    }
    return 0;
}

// The connection alarm of a policy in its abstract form; -1 when it is
// missing.
int alarm_to_abs_alarm(int session, const char *name, Abs_Alarm_Type *out) {
    // The path covers the alarms of all sub-lists, and the first alarm with this name is taken.
    xmlNodePtr stored = kit::first_node(
        kit::xpath("/profile/alarm-action-list/alarm-action-sub-list/alarms/alarm-action[name={}]", name));
    kit::record<Alarm_Action_Type> alarm(KIT_BINDING(alarm_action), "alarm-action");
    // A missing alarm and one that does not decode give the same message. The caller adds its own
    // and leaves the alarm out.
    if (!stored || alarm.decode(stored) != 0) {
        kit::error(session, kit::ERR_GENERAL, "could not get alarm-action");
        return -1;
    }
    // A stored remote action the abstract alarm cannot hold (4) reads as 1.
    out->action_type = abstract_action_type(alarm->remote_action.action_type);
    // An alarm stored without this member is answered without it, instead of with a made-up
    // default.
    if (alarm->presence & ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE) {
        out->block_ip_enable = alarm->block_ip_enable;
        out->presence |= ABS_ALARM_TYPE_HAS_BLOCK_IP_ENABLE;
    }
    out->launch_interval = alarm->launch_interval;
    out->remote_enable = alarm->remote_enable;
    out->repeat_count = alarm->repeat_count;
    out->trap_enable = alarm->trap_enable;
    return 0;
}

// The stored record's members into the abstract record, the member lists
// rebuilt from the aliases and the alarm from its name.
void policy_to_abs_policy(int session, Abs_Policy_Type *out, const Abs_Policy_Type *in, read_timings &t) {
    {
        timed step(t.convert);
        // The mask holds the members that go over unchanged. The bits of the alias lists,
        // policy-nat and the alarm are left out on purpose, as the steps below decide on them. An
        // optional member assigned below but not named here loses its bit.
        const uint32_t copied = ABS_POLICY_TYPE_HAS_COMMON_NAME | ABS_POLICY_TYPE_HAS_PROPERTY |
                                ABS_POLICY_TYPE_HAS_TLS_SETTING | ABS_POLICY_TYPE_HAS_DESCRIPTION |
                                ABS_POLICY_TYPE_HAS_REJECT_ACTION | ABS_POLICY_TYPE_HAS_TRAFFIC_TYPE |
                                ABS_POLICY_TYPE_HAS_SOURCE_PORT_ENABLED | ABS_POLICY_TYPE_HAS_SOURCE_PORT_LIST |
                                ABS_POLICY_TYPE_HAS_MUVPN_GROUP | ABS_POLICY_TYPE_HAS_MUVPN_USERS_LIST |
                                ABS_POLICY_TYPE_HAS_MUVPN_ALLOWED_RESOURCE_LIST | ABS_POLICY_TYPE_HAS_APP_ACTION |
                                ABS_POLICY_TYPE_HAS_TAG_LIST;
        out->presence = in->presence & copied;
        out->name = in->name;
        out->common_name = in->common_name;
        out->property = in->property;
        out->service = in->service;
        out->tls_setting = in->tls_setting;
        out->description = in->description;
        out->type = in->type;
        out->enabled = in->enabled;
        out->firewall = in->firewall;
        out->reject_action = in->reject_action;
        out->traffic_type = in->traffic_type;
        out->source_port_enabled = in->source_port_enabled;
        out->source_port_list = in->source_port_list;
        // An empty text counts as no policy-nat: the bit is set only for a value that is there.
        if ((in->presence & ABS_POLICY_TYPE_HAS_POLICY_NAT) && text_of(in->policy_nat)[0] != '\0') {
            out->policy_nat = in->policy_nat;
            out->presence |= ABS_POLICY_TYPE_HAS_POLICY_NAT;
        }
        out->muvpn_group = in->muvpn_group;
        out->muvpn_users_list = in->muvpn_users_list;
        out->muvpn_allowed_resource_list = in->muvpn_allowed_resource_list;
        out->settings = in->settings;
        out->app_action = in->app_action;
        out->tag_list = in->tag_list;
        // The bits are cleared in the copy and not in the stored record. The alarm step further
        // down still needs the name, which is why it reads the settings from `in`.
        Settings_Type &s = out->settings;
        s.presence &= ~SETTINGS_TYPE_HAS_CONNECTION_RATE_ALARM;
        if ((s.presence & SETTINGS_TYPE_HAS_TRAFFIC_MGMT) &&
            text_of(s.traffic_mgmt)[0] == '\0') s.presence &= ~SETTINGS_TYPE_HAS_TRAFFIC_MGMT;
    }
    const Settings_Type &stored = in->settings;
    if ((stored.presence & SETTINGS_TYPE_HAS_CONNECTION_RATE_ALARM) &&
        text_of(stored.connection_rate_alarm)[0] != '\0') {
        timed step(t.alarm);
        // The bit is set after success alone, so an alarm that cannot be read costs the policy
        // just that one member. The error is noted in the session and the rest is still answered.
        if (alarm_to_abs_alarm(session, text_of(stored.connection_rate_alarm), &out->abs_connection_alarm) == 0)
            out->presence |= ABS_POLICY_TYPE_HAS_ABS_CONNECTION_ALARM;
        else
            kit::error(session, kit::ERR_GENERAL, "failed to convert alarm to abs-alarm");
    }
    // The property of the policy, not of its aliases, decides how "Any" is treated in both lists;
    // without one it is 0.
    const int owner = (in->presence & ABS_POLICY_TYPE_HAS_PROPERTY) ? in->property : 0;
    // Missing objects leave a partial list; the read still answers.
    if (in->presence & ABS_POLICY_TYPE_HAS_FROM_ALIAS_LIST) {
        timed step(t.from_members);
        (void)alias_list_to_abs_member_list(session, in->from_alias_list._elemList, &out->abs_from_alias_member_list,
                                            owner, t);
        // A member list holds one member at least: an empty one is left out.
        if (out->abs_from_alias_member_list._elemList.count > 0)
            out->presence |= ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
    }
    if (in->presence & ABS_POLICY_TYPE_HAS_TO_ALIAS_LIST) {
        timed step(t.to_members);
        (void)alias_list_to_abs_member_list(session, in->to_alias_list._elemList, &out->abs_to_alias_member_list,
            owner, t);
        if (out->abs_to_alias_member_list._elemList.count > 0)
            out->presence |= ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    }
    // Counts policies with partial lists or a missing alarm too, since they are answered all the
    // same.
    ++t.policies;
}

// Each stored policy in the caller's form, appended to `answer`.
bool answer_items(int session, const Abs_Policy_List_Type *stored, Abs_Policy_List_Type *answer, read_timings &t) {
    timed step(t.loop);
    // The answer keeps the stored order. False comes from a failed allocation or append, not from
    // a missing alias, group or alarm, which policy_to_abs_policy absorbs.
    for (mgmt_list_node *node = stored->_elemList.head; node != nullptr; node = node->next) {
        auto *policy = kit::item_new<Abs_Policy_Type>(abs_policy_init);
        if (policy == nullptr) {
            kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(abs-policy)");
            return false;
        }
        policy_to_abs_policy(session, policy, static_cast<const Abs_Policy_Type *>(node->data), t);
        if (kit::list_append(abs_policy_list_append, answer, policy) <= 0) return false;
    }
    return true;
}

// The text of the XPath picks the form of the answer: with "name" it is one policy, with
// "abs-policy-list/" a run of items, otherwise the whole list. The name is tested first, because
// the XPath of a single policy holds the other text as well.
std::optional<std::string> full_read(int session, const std::string &xpath, read_timings &t) {
    // The stored nodes are decoded as they stand.
    std::unique_ptr<kit::selection> nodes;
    {
        timed step(t.direct_read);
        // Held by pointer so that it can be made inside the timed scope and used after it.
        nodes = std::make_unique<kit::selection>(kit::document(), xpath);
    }
    // Nothing selected is not reported as an error here; the caller just gets no answer.
    if (nodes->empty()) return std::nullopt;
    auto one_element = [&]() -> xmlNodePtr {
        // Null for several nodes or for one that is no element. Both callers turn that into a
        // decoding error, so a single read does not silently pick the first of two matches.
        return nodes->size() == 1 && (*nodes)[0]->type == XML_ELEMENT_NODE ? (*nodes)[0] : nullptr;
    };
    if (contains(xpath, "name")) {
        // `stored` is declared first and so destroyed last: what the answer took from it by
        // assignment is still in place while the answer is encoded.
        kit::record<Abs_Policy_Type> stored(KIT_BINDING(abs_policy), kItemTag);
        kit::record<Abs_Policy_Type> answer(KIT_BINDING(abs_policy), kItemTag);
        int status;
        {
            timed step(t.decode);
            xmlNodePtr node = one_element();
            // Both records have to be valid before the decoding starts, because the conversion
            // below uses them without a further test.
            status = stored.valid() && answer.valid() && node != nullptr ? stored.decode(node) : -1;
        }
        if (status != 0) {
            kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(abs-policy)");
            return std::nullopt;
        }
        {
            timed step(t.loop);
            policy_to_abs_policy(session, answer.get(), stored.get(), t);
        }
        timed step(t.encode);
        std::optional<std::string> xml = answer.encode();
        if (!xml) kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string abs-policy.");
        return xml;
    }
    // The slash makes the difference: "/profile/abs-policy-list" asks for the list element,
    // "/profile/abs-policy-list/abs-policy" for the policies in it.
    const bool items = contains(xpath, "abs-policy-list/");
    kit::record<Abs_Policy_List_Type> stored(KIT_BINDING(abs_policy_list), kListTag);
    kit::record<Abs_Policy_List_Type> answer(KIT_BINDING(abs_policy_list), kListTag);
    int status = -1;
    {
        timed step(t.decode);
        if (stored.valid() && answer.valid()) {
            if (items) {
                std::vector<xmlNodePtr> list;
                for (int i = 0; i < nodes->size(); ++i) list.push_back((*nodes)[i]);
                // Gathers the selected policies into one list record, so that answer_items serves
                // both forms. The list tag this adds to the encoded text is taken off again at the
                // end.
                status = kit::decode_items_into(stored.get(), abs_policy_list_append, sizeof(Abs_Policy_Type),
                                                KIT_BINDING(abs_policy), kItemTag, list);
            } else if (xmlNodePtr node = one_element()) {
                status = stored.decode(node);
            }
        }
    }
    if (status != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(abs-policy-list)");
        return std::nullopt;
    }
    if (!answer_items(session, stored.get(), answer.get(), t)) return std::nullopt;
    std::optional<std::string> xml;
    {
        timed step(t.encode);
        xml = answer.encode();
    }
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string abs-policy-list.");
        return std::nullopt;
    }
    // The caller who asked for the list gets it with its tag; the one who asked for the items gets
    // what is inside it.
    if (!items) return xml;
    timed step(t.unwrap);
    return list_items_only(*xml, kListTag);
}

}  // namespace

namespace {

// The fast road; `inside` tells that the XPath selects what lies inside a
// policy (one of its members), which has no abstract form.
std::optional<std::string> fast_read(const std::string &xpath, bool &inside) {
    // An empty result with `inside` still false means that this road has no answer and the records
    // should be tried. No error is put into the session here.
    xmlDocPtr doc = kit::document();
    if (doc == nullptr) return std::nullopt;
    const bool items = contains(xpath, "abs-policy-list/"), one = contains(xpath, "name");
    // For the list itself the item step is added, so `policies` holds policies in both cases:
    // "/profile/abs-policy-list" becomes "/profile/abs-policy-list/abs-policy".
    kit::selection policies(doc, items ? xpath : xpath + "/" + kItemTag);
    // A list without policies ends here too, and the record road then answers it as an empty list.
    if (policies.empty()) return std::nullopt;
    for (int i = 0; i < policies.size(); ++i)
        if (!kit::plain_element(policies[i], kItemTag)) {
            // An XPath ending in "/abs-policy[name='Web']/service" selects the service element and
            // not a policy. The flag keeps the caller from sending it to the record road, which
            // decodes policies and lists.
            inside = true;
            return std::nullopt;
        }
    // Items of a list are laid out as the records' writer lays out the
    // list; the run of items is cut from it as the full road cuts it.
    const bool listed = !one;
    std::string out;
    if (listed) out = std::string("<") + kListTag + ">";
    // One policy that the tree cannot answer discards the whole text, so an answer comes from one
    // road entirely and never mixes the two. A single policy is written at depth 0, the items of a
    // list at depth 1.
    for (int i = 0; i < policies.size(); ++i)
        if (!fast_policy(policies[i], listed ? 1 : 0, out)) return std::nullopt;
    if (!listed) return out;
    out += std::string("\n</") + kListTag + ">";
    if (!items) return out;
    return list_items_only(out, kListTag);
}

}  // namespace

// The session is not used, as this road reports nothing. An empty result does not tell whether the
// records are needed or the XPath lies inside a policy; abs_policy_get_cb is the one that tells
// these apart.
std::optional<std::string> abs_policy_read_fast(int, const std::string &xpath) {
    bool inside = false;
    return fast_read(xpath, inside);
}

std::optional<std::string> abs_policy_read_full(int session, const std::string &xpath) {
    read_timings t;
    std::optional<std::string> answer;
    {
        // The scope has to close before the report below, because the total is added when the
        // timer is destroyed.
        timed step(t.total);
        answer = full_read(session, xpath, t);
    }
    if (perf_enabled()) perf_report(session, xpath, t);
    return answer;
}

// Returns 0 when both records are filled, 1 when the configuration has no such list and -1 on
// failure. After -1 the records may be partly filled, so their content should not be used.
int abs_policy_list_read_records(int session, kit::record<Abs_Policy_List_Type> &stored,
                                 kit::record<Abs_Policy_List_Type> &answer) {
    if (kit::document() == nullptr || !stored.valid() || !answer.valid()) return -1;
    kit::selection nodes(kit::document(), std::string("/profile/") + kListTag);
    if (nodes.empty()) return 1;
    // Exactly one list element is accepted; two lists are a failure, not a choice of the first.
    if (nodes.size() != 1 || nodes[0]->type != XML_ELEMENT_NODE || stored.decode(nodes[0]) != 0) return -1;
    // The conversion needs a place for its counters, but this way in does not report them.
    read_timings t;
    return answer_items(session, stored.get(), answer.get(), t) ? 0 : -1;
}

char *abs_policy_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) {
        kit::error(session, kit::ERR_XPATH, "none Xpath got");
        return nullptr;
    }
    bool inside = false;
    // The tree road is tried first for each XPath. It sets `inside` only when it gives no answer,
    // so the flag is looked at just in that case.
    std::optional<std::string> answer = fast_read(xpath, inside);
    // A member of a policy is answered as stored.
    if (!answer) answer = inside ? kit::get_direct(session, xpath) : abs_policy_read_full(session, xpath);
    // `answer` ends with this function, so the text is handed out through text_dup and not as a
    // pointer into the string. Null stands for no answer.
    return answer ? text_dup(*answer) : nullptr;
}

}  // namespace objects

// The read callback is the only one given for this path; the other slots stay null.
KIT_REGISTER(abs_policy_read_row,
             kit::register_object({"/profile/abs-policy-list", nullptr, objects::abs_policy_get_cb, nullptr, nullptr,
                                   nullptr}))
