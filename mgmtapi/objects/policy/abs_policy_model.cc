/*
 * Turns one decoded policy into the records that carry it out in the profile document: aliases,
 * address groups, NAT rules, alarms and entries of the policy list. abs_policy_transfer comes
 * first: it copies the decoded record, derives free names, writes the aliases and rules, and
 * leaves their names in the stored record. abs_policy_to_policy then builds an entry from that
 * stored record, writes its alarm, places the entry in the list and notes its name back in the
 * record. Free names are counted from what the document holds at that moment, so a record must be
 * written before the next name of its kind is derived. The int writers return 0 on success and
 * nonzero on failure, and records written before a failing step are not taken back here.
 */
#include "mgmtapi/objects/policy/abs_policy_model.h"

#include "mgmtapi/objects/policy/abs_alias.h"

#include <libxml/xpath.h>

#include <cstring>
#include <utility>
#include <vector>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/nat_list.h"
#include "mgmtapi/bindings/policy_list.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/alarm_items.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/services/vpn_builders.h"

namespace objects {

const char *const kUnhandledInternal = "Unhandled Internal Packet";
const char *const kAuthPolicyName = "Quorvane Authentication";
const char *const kCertPortalPolicy = "Quorvane Certificate Portal";
// The same name is spelled out inside the XPath texts of abs_policy_to_policy, so a change here
// has to be made there too.
const char *const kAnyMuvpn = "Any-MUVPN";
// policy_alarms_stored makes the same choice by walking the tree, so the two have to change
// together.
const char *const kPolicyAlarmsXpath = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]";

namespace {

const char *const kAliasList = "/profile/alias-list";
const char *const kGroupList = "/profile/address-group-list";
const char *const kPolicyList = "/profile/policy-list";

const int kDerivedProperty = 16, kManagedProperty = 128;

// Appends a copy of a text to a generated list of texts.
bool text_list_add(mgmt_append_fn append, void *list, const char *text) {
    // The append functions report success with a positive count, so zero or less is taken as
    // failure, just like a failed allocation or copy.
    auto *item = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    return item != nullptr && set_copy(*item, text) && kit::list_append(append, list, item) > 0;
}

// An empty list reads as an empty text. Otherwise the pointer belongs to the list's first item and
// lives no longer than it does.
const char *first_text(const mgmt_list &list) {
    return list.head ? text_of(*static_cast<const mgmt_text *>(list.head->data)) : "";
}

}  // namespace

int address_group_write(int session, const std::string &name, const std::vector<Addr_Group_Member_Type_member *> &members,
                        int property, int encode_error_class) {
    // Builds the whole group in memory, encodes it and appends it to the group list. The caller
    // picks the error class for a failed encoding; a failed allocation is reported as ERR_NOMEM
    // whatever the caller chose.
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    bool ok = group.valid() && set_copy(group->name, name);
    // The loop ends at the first member that cannot be appended, so the one check below covers the
    // name, the record and the members.
    for (size_t i = 0; ok && i < members.size(); ++i)
        ok = kit::list_append(addr_group_member_append, &group->addr_group_member, members[i]) > 0;
    if (!ok) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(address-group)");
        return -1;
    }
    group->property = property;
    // The member bit stays clear for an empty list, while the property is marked present in both
    // cases, even when it is 0.
    group->presence |= ADDRESS_GROUP_TYPE_HAS_PROPERTY |
        (members.empty() ? 0 : ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER);
    // The tree its text would read as: the group is not written and parsed again.
    kit::owned_doc tree = kit::encode_tree(group.get(), KIT_BINDING(address_group), "address-group");
    if (!tree) {
        kit::error(session, encode_error_class, "failed to convert C structure to xml string(address-group)");
        return -1;
    }
    // The list element is made after the encoding has succeeded, so a group that cannot be encoded
    // does not leave a new empty list behind. It has to exist before the add, which needs it as
    // the parent.
    if (list_ensure(session, kGroupList) != 0) return -1;
    return kit::add_node(session, kGroupList, std::move(tree), -1);
}

namespace {

// Writes an alias at the end of the alias list through the public add.
int alias_write(int session, const kit::record<Alias_Type> &alias) {
    kit::owned_doc tree = kit::encode_tree(alias.get(), KIT_BINDING(alias), "alias");
    if (!tree) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(alias)");
        return -1;
    }
    if (list_ensure(session, kAliasList) != 0) return -1;
    return kit::add_node(session, kAliasList, std::move(tree), -1);
}

Alias_Member_Type *alias_member_new() { return kit::item_new<Alias_Member_Type>(alias_member_init); }


}  // namespace

// A null policy name is treated as an empty one. When no name can be derived the result is the
// bare "-py", so callers get a text and have no failure to check.
std::string policy_alarm_name(const char *policy_name, const std::string &kept, bool fresh) {
    // The one rule of derived alarm names; the name limit of alarms is
    // shorter than that of policies.
    return derived_alarm_name(policy_name ? policy_name : "", "py", {"py"}, kept, fresh).value_or("-py");
}

// For a policy "Web" this gives "Web.in-00", "Web.out-00" or, for any other kind, "Web-00". The
// policy name must stay an unchanged prefix: abs_policy_to_policy finds the suffix by cutting off
// the length of the name.
std::string policy_entry_name(const char *policy_name, int kind) {
    std::string base = policy_name ? policy_name : "";
    switch (kind) {
    case ENTRY_IN: return base + ".in-00";
    case ENTRY_OUT: return base + ".out-00";
    default: return base + "-00";
    }
}

namespace {

// The text of an item's `name` child, read in place when it is one text.
const xmlChar *name_in_place(xmlNodePtr item, std::string &scratch) {
    // The first `name` element decides, and an item without one gives null.
    for (xmlNodePtr c = item->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !xmlStrEqual(c->name, BAD_CAST "name")) continue;
        // A single text child is lent straight from the tree. An empty name or one split over
        // several nodes is gathered into `scratch`, so the result is good only until the next call
        // with the same scratch or a change to the node.
        if (c->children != nullptr && c->children->next == nullptr && c->children->type == XML_TEXT_NODE)
            return c->children->content;
        scratch = svc::node_text(c);
        return BAD_CAST scratch.c_str();
    }
    return nullptr;
}

// Plain comparisons work for negative char values, such as bytes of UTF-8 text, where isspace
// would need a cast first. The terminating zero is not blank, so a loop that skips leading blanks
// stops at the end of the text.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::string> derived_names(const char *list_xpath, const char *base,
                                       const std::vector<const char *> &extensions) {
    // The result has one name for each extension, in the same order, or is empty when there is no
    // document or no base. Nothing is reserved: two calls with no write between them return the
    // same names.
    if (kit::document() == nullptr || base == nullptr) return {};
    const size_t base_length = std::strlen(base);
    std::vector<const char *> exts;
    // A null and an empty extension are treated alike: as null, which below lets every numbered
    // name of the base count, whatever its ending.
    for (const char *e : extensions) exts.push_back(e != nullptr && *e != '\0' ? e : nullptr);
    std::vector<std::vector<long>> numbers(exts.size());
    auto take = [&](std::string name) {
        while (!name.empty() && is_blank(name.back())) name.pop_back();
        if (!dotted_name_equal(name.c_str(), base)) return;
        long n = 0;
        // Reading starts just past the base and its dot. A name with no digits there gives 0,
        // which the search below ignores. A very long run of digits is cut short once the number
        // passes 1000000000.
        for (size_t at = base_length + 1; at < name.size() && name[at] >= '0' && name[at] <= '9'; ++at)
            if ((n = n * 10 + (name[at] - '0')) > 1000000000L) break;
        for (size_t e = 0; e < exts.size(); ++e)
            if (!exts[e] || extension_equal(name.c_str(), exts[e])) numbers[e].push_back(n);
    };
    // Only a name that starts with the base and a dot can be numbered: the
    // list's name index gives those; else every item is read.
    const std::string prefix = std::string(base) + ".";
    if (std::optional<std::vector<std::string>> named = kit::names_with_prefix(list_xpath, prefix)) {
        for (std::string &name : *named) take(std::move(name));
    } else {
        kit::selection list(kit::document(), list_xpath);
        std::string scratch;
        for (xmlNodePtr item = list.empty() ? nullptr : list[0]->children; item != nullptr; item = item->next) {
            if (item->type != XML_ELEMENT_NODE) continue;
            const char *text = reinterpret_cast<const char *>(name_in_place(item, scratch));
            if (text == nullptr) continue;
            while (is_blank(*text)) ++text;
            // This test runs on the borrowed text, so a std::string is built just for names that
            // pass. When the first base_length characters match, the text is at least that long,
            // so the next index is at worst its terminating zero.
            if (std::strncmp(text, base, base_length) != 0 || text[base_length] != '.') continue;
            take(text);
        }
    }
    // The lowest number no name takes is at most one above their count.
    std::vector<std::string> out;
    // With the numbers 1 and 3 in use, bound is 2: the 3 lies above it and is dropped, slot 0 is
    // marked, and the search stops at 2. With no numbers bound is 0 and the result is 1. Several
    // names with the same number just mark one slot twice.
    for (size_t e = 0; e < exts.size(); ++e) {
        const size_t bound = numbers[e].size();
        std::vector<unsigned char> taken(bound + 1, 0);
        for (long n : numbers[e])
            if (n >= 1 && static_cast<size_t>(n) <= bound) taken[static_cast<size_t>(n - 1)] = 1;
        size_t n = 1;
        while (n <= bound && taken[n - 1]) ++n;
        out.push_back(unique_name_format(base, exts[e], static_cast<int>(n)));
    }
    return out;
}

// An empty list from derived_names means no document or a null base; with one extension there is
// otherwise exactly one name.
std::optional<std::string> derived_name(const char *list_xpath, const char *base, const char *extension) {
    std::vector<std::string> names = derived_names(list_xpath, base, {extension});
    if (names.empty()) return std::nullopt;
    return names[0];
}

std::optional<std::string> derived_name_within(const char *list_xpath, const char *base, const char *extension,
                                               int limit) {
    // Shortens the base, not the ending, until the whole name fits. The limit counts UTF-8
    // characters, not bytes, and must not be negative because it is cast to size_t.
    if (base == nullptr) return std::nullopt;
    // The number is counted for the base the name is finally made of, so
    // that a cut base never takes a name in use.
    std::string work = base;
    // A shorter base may meet other names and need a longer number, so one cut may not be enough.
    // With a limit of 10 and an ending ".1.from" of 7 characters, 3 characters of the base stay;
    // if that base is already at number 10, the ending takes 8 and the next round keeps 2. Eight
    // rounds bound the work.
    for (int attempt = 0; attempt < 8; ++attempt) {
        std::optional<std::string> name = derived_name(list_xpath, work.c_str(), extension);
        if (!name) return std::nullopt;
        const size_t length = utf8_strlen(name->c_str());
        if (length <= static_cast<size_t>(limit)) return name;
        // What the name has beyond the base is its dot, number and extension. If that alone fills
        // the limit, no character of the base would fit and there is no name.
        const size_t suffix = length - utf8_strlen(work.c_str());
        if (suffix >= static_cast<size_t>(limit)) return std::nullopt;
        const char *end = utf8_skip_chars(work.c_str(), static_cast<size_t>(limit) - suffix);
        std::string shorter = end ? work.substr(0, static_cast<size_t>(end - work.c_str())) : work;
        // A cut that ends on the base's own dot would double it.
        while (shorter.size() > 1 && shorter.back() == '.') shorter.pop_back();
        // A cut that changes nothing would repeat the same round, so it ends the search.
        if (shorter.empty() || shorter == work) return std::nullopt;
        work = shorter;
    }
    return std::nullopt;
}

std::vector<std::optional<std::string>> derived_names_within(const char *list_xpath, const char *base,
                                                             const std::vector<const char *> &extensions, int limit) {
    // The result has as many places as there are extensions, even on failure, so a caller may
    // index it without checking its size. A place without a value means that no name could be made
    // for that extension.
    std::vector<std::optional<std::string>> out(extensions.size());
    if (base == nullptr) return out;
    // One reading of the list serves all the extensions. Just those whose name is too long are
    // derived again, each with its own shortened base, so two names from one call may have bases
    // of different length.
    const std::vector<std::string> names = derived_names(list_xpath, base, extensions);
    if (names.size() != extensions.size()) return out;
    for (size_t e = 0; e < extensions.size(); ++e)
        out[e] = utf8_strlen(names[e].c_str()) <= static_cast<size_t>(limit)
                     ? std::optional<std::string>(names[e])
                     : derived_name_within(list_xpath, base, extensions[e], limit);
    return out;
}

int item_position(const char *list_xpath, const std::string &name) {
    // The position counts element children from 1, and 0 means that there is no document, no list
    // or no item of that name.
    if (kit::document() == nullptr) return 0;
    kit::selection list(kit::document(), list_xpath);
    if (list.empty()) return 0;
    // The list's name index finds a name held once; else the list is read
    // from its end.
    if (std::optional<xmlNodePtr> found = kit::item_by_name(list[0], kit::list_item_tag(list_xpath), name))
        return *found == nullptr ? 0 : kit::element_position(*found);
    // The total is known just after the whole list has been walked, so counting goes on after the
    // match. In a list of 5, a match at the second element from the end gives 5 - 2 + 1 = 4. If
    // several items hold the name, the last one in the list is taken.
    xmlNodePtr found = nullptr;
    int elements = 0, found_at = 0;
    for (xmlNodePtr item = xmlGetLastChild(list[0]); item != nullptr; item = item->prev) {
        if (item->type != XML_ELEMENT_NODE) continue;
        ++elements;
        if (found != nullptr) continue;
        for (xmlNodePtr c = item->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST "name")) {
                if (svc::node_text(c) == name) found = item, found_at = elements;
                break;
            }
    }
    return found ? elements - found_at + 1 : 0;
}

bool policy_alarm_wanted(const Abs_Policy_Type *stored) {
    // Auto-block counts only together with a block or reject action, while notification or SNMP is
    // enough on its own with any action.
    const Settings_Type &s = stored->settings;
    bool blocks = stored->firewall == ACTION_BLOCK || stored->firewall == ACTION_REJECT;
    return (is_true(s.auto_block_enabled) && blocks) || is_true(s.notification_enabled) || is_true(s.snmp_enabled);
}


bool policy_alarms_stored() {
    // The comparison is numeric, so "4.0" matches as "4" does, and a text that is no number
    // becomes NaN, which equals nothing.
    xmlNodePtr root = kit::profile_root();
    for (xmlNodePtr list = root != nullptr ? root->children : nullptr; list != nullptr; list = list->next) {
        if (!kit::plain_element(list, "alarm-action-list")) continue;
        for (xmlNodePtr sub = list->children; sub != nullptr; sub = sub->next) {
            if (!kit::plain_element(sub, "alarm-action-sub-list")) continue;
            // The predicate's comparison: the child's text as an XPath number.
            for (xmlNodePtr type = sub->children; type != nullptr; type = type->next)
                if (kit::plain_element(type, "alarm-action-type") &&
                    xmlXPathCastStringToNumber(BAD_CAST svc::node_text(type).c_str()) == 4.0)
                    return true;
        }
    }
    return false;
}

// ---- Alarms ------------------------------------------------------------------------

int policy_alarm_defaults(Alarm_Action_Type *alarm, const std::string &name) {
    // Sets the starting values of an alarm that is not stored yet. It has to run before the two
    // apply functions, which overwrite part of them; the intervals and the repeat count set here
    // remain when the policy settings give none.
    if (!set_copy(alarm->name, name)) return -1;
    alarm->property = 0;
    alarm->enable = 1;
    alarm->email_enable = 0;
    alarm->block_ip_interval = 1200;
    alarm->remote_action.action_type = 1;
    alarm->launch_interval = 900;
    alarm->repeat_count = 10;
    alarm->presence |= ALARM_ACTION_TYPE_HAS_PROPERTY | ALARM_ACTION_TYPE_HAS_EMAIL_ENABLE |
        ALARM_ACTION_TYPE_HAS_BLOCK_IP_INTERVAL;
    return 0;
}

void policy_alarm_block_apply(Alarm_Action_Type *alarm, const Abs_Policy_Type *stored) {
    // The fields are set in both directions, so a policy that no longer blocks also turns blocking
    // off in an alarm stored earlier. The interval goes back to 1200 each time, whatever the
    // stored alarm held.
    bool blocks = is_true(stored->settings.auto_block_enabled) &&
                  (stored->firewall == ACTION_BLOCK || stored->firewall == ACTION_REJECT);
    alarm->severity = blocks ? 7 : 4;
    alarm->block_ip_enable = blocks ? 1 : 0;
    alarm->block_ip_violation = blocks ? 1 : 0;
    alarm->block_ip_interval = 1200;
    alarm->presence |=
        ALARM_ACTION_TYPE_HAS_SEVERITY | ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE |
            ALARM_ACTION_TYPE_HAS_BLOCK_IP_VIOLATION | ALARM_ACTION_TYPE_HAS_BLOCK_IP_INTERVAL;
}

void policy_alarm_notify_apply(Alarm_Action_Type *alarm, const Abs_Policy_Type *stored) {
    const Settings_Type &s = stored->settings;
    // The interval and the count change only when the settings carry them, so a stored alarm keeps
    // its own values and a new one keeps its defaults.
    if (s.presence & SETTINGS_TYPE_HAS_LAUNCH_INTERVAL) alarm->launch_interval = s.launch_interval;
    if (s.presence & SETTINGS_TYPE_HAS_REPEAT_COUNT) alarm->repeat_count = s.repeat_count;
    if (is_true(s.notification_enabled)) {
        alarm->remote_enable = 1;
        alarm->remote_action.action_type = s.notification_type == NOTIFY_POPUP ? 3 : 1;
    } else {
        // The action type is left as it was; only the enable flag says that no notification is
        // wanted.
        alarm->remote_enable = 0;
    }
    alarm->trap_enable = is_true(s.snmp_enabled) ? 1 : 0;
}

int add_update_alarm_action(int session, const Abs_Policy_Type *stored, const std::string &name) {
    // Reads the alarm, applies the policy to it and writes it back if it changed. A stored alarm
    // is brought up to date even when the policy no longer wants one, which is how its flags are
    // turned off; an alarm neither wanted nor stored is left alone with result 0.
    if (stored == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "%s:Invalid alarm name for", "add_update_alarm_action");
        return -1;
    }
    // Without the sub-list there is no alarm to update: only a wanted one fails.
    if (!policy_alarm_wanted(stored) && !policy_alarms_stored()) return 0;
    kit::record<Alarm_Action_Type> alarm(KIT_BINDING(alarm_action), "alarm-action");
    if (!alarm.valid()) return -1;
    bool found = false;
    int rc = alarm_item_read(ALARMS_POLICY, name, alarm.get(), &found);
    if (rc != 0) {
        kit::error(session, kit::ERR_GENERAL, ":%s:Failed to convert xml2c for alarm-action-sub-list",
                   "add_notification_alarm");
        return rc;
    }
    std::optional<std::string> before;
    if (found) {
        // The text has to be taken before the apply calls change the record, because the test for
        // a change compares it with the text made afterwards. If this encoding fails there is
        // nothing to compare with, and the alarm is written.
        before = alarm.encode();
    } else {
        if (!policy_alarm_wanted(stored)) return 0;
        if (policy_alarm_defaults(alarm.get(), name) != 0) return -1;
    }
    policy_alarm_block_apply(alarm.get(), stored);
    policy_alarm_notify_apply(alarm.get(), stored);
    if (!found) return alarm_item_add(session, ALARMS_POLICY, *alarm.get(), true);
    // An alarm action the policy leaves as it is is not written again.
    if (before && alarm.encode() == before) return 0;
    return alarm_item_put(session, ALARMS_POLICY, *alarm.get());
}

int connection_alarm_add(int session, const std::string &name, const Abs_Alarm_Type *from) {
    // Makes a new alarm and does not look for an old one, so the name must be free;
    // abs_policy_transfer gets it from unique_alarm_name. `from` is read without a null check.
    kit::record<Alarm_Action_Type> alarm(KIT_BINDING(alarm_action), "alarm-action");
    if (!alarm.valid() || !set_copy(alarm->name, name)) return -1;
    alarm->property = 0;
    alarm->enable = 1;
    alarm->trap_enable = from->trap_enable;
    alarm->remote_enable = from->remote_enable;
    alarm->remote_action.action_type = from->action_type;
    alarm->launch_interval = from->launch_interval;
    alarm->repeat_count = from->repeat_count;
    alarm->presence |= ALARM_ACTION_TYPE_HAS_PROPERTY;
    // This field is carried over only when it was given; the other fields above are copied whether
    // or not their presence bits are set.
    if (from->presence & ABS_ALARM_TYPE_HAS_BLOCK_IP_ENABLE) {
        alarm->block_ip_enable = from->block_ip_enable;
        alarm->presence |= ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE;
    }
    return alarm_item_add(session, ALARMS_POLICY, *alarm.get(), true);
}

// ---- NAT and aliases ----------------------------------------------------------------

int policy_dnat_add(int session, const std::string &name, const char *address) {
    // Writes a NAT rule with a single member that holds the address.
    kit::record<Nat_Type> nat(KIT_BINDING(nat), "nat");
    auto *member = kit::item_new<Nat_Member_Type>(nat_item_member_init);
    if (!nat.valid() || member == nullptr || !set_copy(nat->name, name) || !set_copy(member->ip, address) ||
        kit::item_append(Nat_Type_nat_item_append, &nat->nat_item, member) <= 0) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(nat)");
        return -1;
    }
    // The member is already in the rule's list at this point, and its remaining fields are set
    // through the same pointer. All of them must be set before the encoding below, which makes the
    // text that is stored.
    nat->property = kDerivedProperty;
    nat->type = 4;
    nat->algorithm = 0;
    nat->proxy_arp = 1;
    nat->presence |= NAT_TYPE_HAS_PROPERTY | NAT_TYPE_HAS_ALGORITHM | NAT_TYPE_HAS_PROXY_ARP | NAT_TYPE_HAS_NAT_ITEM;
    member->addr_type = 1;
    member->presence |= NAT_MEMBER_TYPE_HAS_IP;
    std::optional<std::string> xml = nat.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(nat)");
        return -1;
    }
    if (list_ensure(session, "/profile/nat-list") != 0) return -1;
    return kit::add(session, "/profile/nat-list", *xml, -1);
}

int abs_policy_members_alias_add(int session, const char *policy_name, const std::string &alias_name,
                                 const Abs_Alias_Member_List_Type *members, int property) {
    // Converts the members one by one and writes the alias last, after the address groups it
    // refers to. A null or empty member list gives an alias without members.
    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    if (!alias.valid() || !set_copy(alias->name, alias_name)) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(alias)");
        return -1;
    }
    alias->property = property;
    alias->presence |= ALIAS_TYPE_HAS_PROPERTY;
    bool auth_wanted = false;
    for (mgmt_list_node *n = members ? members->_elemList.head : nullptr; n != nullptr; n = n->next) {
        const auto *from = static_cast<const Abs_Alias_Member_Type *>(n->data);
        Alias_Member_Type *to = alias_member_new();
        if (to == nullptr) return -1;
        // A negative result leaves the member out of the alias without failing the call. A
        // positive one means that a tuple holds a literal address, which needs an address group of
        // its own to refer to.
        const int literal = abs_member_to_alias_member(*from, to);
        if (literal < 0) continue;
        if (from->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE) {
            const Abs_Alias_Member_Type_group_1 &tuple = from->u.tuple;
            Alias_Member_Type_choice_group_1 &out = to->member.u.tuple;
            if (literal > 0) {
                // The group is written inside the loop, before the next member is looked at. The
                // next literal address then sees its number as taken and gets another name.
                std::optional<std::string> group = derived_name_within(kGroupList, alias_name.c_str(), "pcy", NAME_LIMIT);
                auto *gm = kit::item_new<Addr_Group_Member_Type_member>(addr_group_member_entry_init);
                if (!group || gm == nullptr) return -1;
                gm->type = static_cast<uint8_t>(address_member_type(tuple.address.tag));
                abs_address_to_group_member(gm->address, tuple.address);
                // The alias would name a group that is not there: fail.
                if (address_group_write(session, *group, {gm}, property, kit::ERR_HANDLER_RECORD) != 0 ||
                    !set_copy(out.address, *group))
                    return -1;
            }
            // This looks at the converted address, after a literal has been replaced by its group
            // name. The authentication policy is therefore wanted for a tuple with a particular
            // user but "Any" as both address and interface.
            const char *user = text_of(tuple.user);
            if (std::strcmp(user, "IKEv2-Users") != 0 && std::strcmp(user, "Any") != 0 &&
                std::strcmp(text_of(out.address), "Any") == 0 && std::strcmp(text_of(out.interface), "Any") == 0)
                auth_wanted = true;
        }
        if (kit::list_append(alias_member_list_append, &alias->alias_member_list, to) <= 0) return -1;
    }
    // The name test keeps the authentication policy from asking for itself while its own aliases
    // are written, and the lookup keeps it from being added twice.
    if (auth_wanted && std::strcmp(policy_name ? policy_name : "", kAuthPolicyName) != 0 &&
        !kit::exists(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kAuthPolicyName)))
        auth_policy_add(session);
    return alias_write(session, alias);
}

// ---- The stored record ----------------------------------------------------------------

int abs_policy_transfer(int session, const Abs_Policy_Type *in, Abs_Policy_Type *out) {
    // The property is compared as a whole value, not as a bit: 128 gives aliases with 128, while
    // 129 gives them 16.
    const int alias_property = in->property == kManagedProperty ? kManagedProperty : kDerivedProperty;
    const char *name = text_of(in->name);
    // The stored record starts as the decoded one (texts shared on the
    // binding heap); what is not stored is dropped, what is derived is set.
    *out = *in;
    // These bits are cleared in the copy only. The code below therefore asks `in`, not `out`,
    // whether members, NAT or a connection alarm were given.
    out->presence &= ~(ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST | ABS_POLICY_TYPE_HAS_ABS_POLICY_ROUTING |
            ABS_POLICY_TYPE_HAS_ABS_CONNECTION_ALARM |
                       ABS_POLICY_TYPE_HAS_POLICY_NAT | ABS_POLICY_TYPE_HAS_POLICY_LIST);
    // The assignment copied the list heads, so both records point at the same nodes. Without this
    // reset, appending to `out` would extend the caller's lists.
    out->from_alias_list = {};
    out->to_alias_list = {};
    out->policy_list = {};
    out->abs_from_alias_member_list = {};
    out->abs_to_alias_member_list = {};
    // Each place gets its own index, so the order in the decoded record is replaced by 0, 1, 2 and
    // so on.
    for (size_t i = 0; i < sizeof out->order; ++i) out->order[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < sizeof out->settings.order; ++i) out->settings.order[i] = static_cast<uint8_t>(i);
    if (!(in->presence & ABS_POLICY_TYPE_HAS_PROPERTY)) out->property = 0;
    out->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_FROM_ALIAS_LIST |
        ABS_POLICY_TYPE_HAS_TO_ALIAS_LIST | ABS_POLICY_TYPE_HAS_POLICY_LIST;

    const bool has_from = in->presence & ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
    // Both alias names at once: their extensions differ, so neither write
    // changes the other's number. Each fits the alias name limit.
    const std::vector<std::optional<std::string>> sides =
        derived_names_within(kAliasList, name, {"from", "to"}, NAME_LIMIT);
    // Indexing is fine without a size check, since derived_names_within returns a place for each
    // extension asked for.
    const std::optional<std::string> &from = sides[0], &to = sides[1];
    if (!from || !to) {
        kit::error(session, kit::ERR_GENERAL, "abs-policy: no alias name can be derived from '%s'",
                   kit::message_text(name, 128).c_str());
        return -1;
    }
    if (!text_list_add(from_alias_list_append, &out->from_alias_list, from->c_str())) return -1;
    // A side without members still gets its alias (of no members): the
    // record and the entry name it, so it must be there.
    if (in->type == ABS_FIREWALL || has_from) {
        // Literal addresses among the members become address groups during this call, with the
        // same property as the alias.
        if (abs_policy_members_alias_add(session, name, *from, &in->abs_from_alias_member_list, alias_property) != 0)
            return -1;
    } else if (abs_policy_muvpn_alias_add(session, *from, in, out, 0) != 0) {
        return -1;
    }

    // Destination members, with the source-NAT alias of the rule applied.
    Abs_Alias_Member_List_Type to_members = in->abs_to_alias_member_list;
    const char *nat = (in->presence & ABS_POLICY_TYPE_HAS_POLICY_NAT) ? text_of(in->policy_nat) : "";
    if (*nat != '\0') {
        out->presence |= ABS_POLICY_TYPE_HAS_POLICY_NAT;
        std::optional<std::string> type =
            svc::stored_text(kit::xpath("/profile/nat-list/nat[name={}]/type/text()", nat));
        // For a NAT rule "Web" the alias looked for is "Web.snat". It joins the destination
        // members only if the stored rule has one of the two types and the alias exists; otherwise
        // the members stay as they were given.
        std::string snat = std::string(nat) + ".snat";
        if (type && (*type == "1" || *type == "7") &&
            kit::exists(session, kit::xpath("/profile/alias-list/alias[name={}]/name/text()", snat))) {
            // A list of our own so that the caller's record keeps its items.
            Abs_Alias_Member_List_Type copy = {};
            for (mgmt_list_node *n = to_members._elemList.head; n != nullptr; n = n->next)
                if (kit::list_append(abs_alias_member_list_append, &copy, n->data) <= 0) return -1;
            if (policy_member_list_add(&copy, snat.c_str()) != 0) return -1;
            to_members = copy;
        }
    }
    if (!text_list_add(to_alias_list_append, &out->to_alias_list, to->c_str())) return -1;
    // The destination side also goes by has_from, not by its own members, so both sides of a
    // policy are built in the same way. The last argument of the mobile-VPN call is 0 for the
    // source side and 1 for this one.
    if (in->type == ABS_FIREWALL || has_from) {
        if (abs_policy_members_alias_add(session, name, *to, &to_members, alias_property) != 0)
            return -1;
    } else if (abs_policy_muvpn_alias_add(session, *to, in, out, 1) != 0) {
        return -1;
    }

    Settings_Type &s = out->settings;
    // An alarm name that came with the decoded settings does not count by itself. The bit is set
    // again only when a connection alarm was given, and then the name is the newly derived one.
    s.presence &= ~SETTINGS_TYPE_HAS_CONNECTION_RATE_ALARM;
    if (in->presence & ABS_POLICY_TYPE_HAS_ABS_CONNECTION_ALARM) {
        // Unique among every stored alarm action, whatever its sub-list.
        std::optional<std::string> alarm = unique_alarm_name(name);
        if (!alarm || !set_copy(s.connection_rate_alarm, *alarm)) return -1;
        s.presence |= SETTINGS_TYPE_HAS_CONNECTION_RATE_ALARM;
        // The settings would name an alarm that is not there: fail.
        if (connection_alarm_add(session, *alarm, &in->abs_connection_alarm) != 0) return -1;
    }

    if (is_true(s.apply_dnat_all_traffic)) {
        const char *address = text_of(s.dnat_src_ip);
        out->presence |= ABS_POLICY_TYPE_HAS_POLICY_NAT;
        if (*address != '\0' && std::strcmp(address, "0.0.0.0") != 0) {
            std::optional<std::string> rule = derived_name_within("/profile/nat-list", name, "dnat", NAME_LIMIT);
            if (!rule || !set_copy(out->policy_nat, *rule)) return -1;
            if (policy_dnat_add(session, *rule, address) != 0) return -1;
        } else if (!set_copy(out->policy_nat, "Dynamic-NAT")) {
            return -1;
        }
    }

    const char *proxy = text_of(s.proxy);
    if (*proxy != '\0') {
        if (proxy_reference_mark(session, proxy, 0) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to update proxy referenced section.");
            return -1;
        }
        if (pac_service_policy_add(session, proxy) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to add PAC service and policy.");
            return -1;
        }
        // The portal is added just for an enabled policy and an answer of exactly 1.
        if (proxy_action_needs_cert_portal_by_name(session, proxy) == 1 && is_true(in->enabled) &&
            cert_portal_add(session) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to add cert portal service and policy.");
            return -1;
        }
    }

    if (is_true(s.notification_enabled)) {
        // Values that were given are kept. The missing ones get the same 10 and 900 as in
        // policy_alarm_defaults, and the bits set below make policy_alarm_notify_apply copy them
        // into the alarm.
        if (!(s.presence & SETTINGS_TYPE_HAS_REPEAT_COUNT)) s.repeat_count = 10;
        if (!(s.presence & SETTINGS_TYPE_HAS_LAUNCH_INTERVAL)) s.launch_interval = 900;
        if (!(s.presence & SETTINGS_TYPE_HAS_NOTIFICATION_TYPE)) s.notification_type = NOTIFY_EMAIL;
        s.presence |= SETTINGS_TYPE_HAS_REPEAT_COUNT | SETTINGS_TYPE_HAS_LAUNCH_INTERVAL |
            SETTINGS_TYPE_HAS_NOTIFICATION_TYPE;
    }
    return 0;
}

// ---- Policy entries --------------------------------------------------------------------

namespace {

// Fills an entry from the stored record.
bool entry_fill(Policy_List_Type_policy *p, const Abs_Policy_Type *st, int kind, const std::string &name) {
    // Needs a record that abs_policy_transfer has filled, since the alias names come from its two
    // lists. Optional fields are copied together with their presence bits, so a value that was not
    // given stays unmarked in the entry.
    const Settings_Type &s = st->settings;
    if (!set_copy(p->name, name)) return false;
    if (st->presence & ABS_POLICY_TYPE_HAS_COMMON_NAME) p->common_name = st->common_name,
        p->presence |= POLICY_LIST_TYPE_POLICY_HAS_COMMON_NAME;
    if (st->presence & ABS_POLICY_TYPE_HAS_DESCRIPTION) p->description = st->description,
        p->presence |= POLICY_LIST_TYPE_POLICY_HAS_DESCRIPTION;
    p->service = st->service;
    if (st->presence & ABS_POLICY_TYPE_HAS_TLS_SETTING) p->tls_setting = st->tls_setting,
        p->presence |= POLICY_LIST_TYPE_POLICY_HAS_TLS_SETTING;
    if (st->presence & ABS_POLICY_TYPE_HAS_REJECT_ACTION)
        p->reject_action = st->reject_action, p->presence |= POLICY_LIST_TYPE_POLICY_HAS_REJECT_ACTION;
    if (st->presence & ABS_POLICY_TYPE_HAS_SOURCE_PORT_ENABLED)
        p->source_port_enabled = st->source_port_enabled,
            p->presence |= POLICY_LIST_TYPE_POLICY_HAS_SOURCE_PORT_ENABLED;
    if (st->presence & ABS_POLICY_TYPE_HAS_SOURCE_PORT_LIST)
        p->source_port_list = st->source_port_list, p->presence |= POLICY_LIST_TYPE_POLICY_HAS_SOURCE_PORT_LIST;
    // Some fields have their bit in the second word, presence2. A bit set in the wrong word would
    // mark a different field, so the word and the HAS or HAS2 name have to match.
    if (st->presence & ABS_POLICY_TYPE_HAS_APP_ACTION) p->app_action = st->app_action,
        p->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_APP_ACTION;
    p->property = st->property;
    p->presence |= POLICY_LIST_TYPE_POLICY_HAS_PROPERTY;
    // Entries number the action one higher than the stored record does: 0 there is 1 here.
    p->firewall = static_cast<uint8_t>(st->firewall + 1);
    p->enable = is_true(st->enabled) ? 1 : 0;
    const char *from = first_text(st->from_alias_list._elemList), *to = first_text(st->to_alias_list._elemList);
    // The outgoing entry covers the opposite direction, so the two alias names change places.
    if (kind == ENTRY_OUT) std::swap(from, to);
    if (!text_list_add(policy_from_alias_list_append, &p->from_alias_list, from) ||
        !text_list_add(policy_to_alias_list_append, &p->to_alias_list, to))
        return false;
    if (st->presence & ABS_POLICY_TYPE_HAS_POLICY_NAT) p->nat = st->policy_nat,
        p->presence |= POLICY_LIST_TYPE_POLICY_HAS_NAT;
    p->proxy = s.proxy;
    // The proxy is marked present in every entry, so a missing text is replaced by an empty one.
    if (p->proxy.text == nullptr && !set_copy(p->proxy, "")) return false;
    p->presence |= POLICY_LIST_TYPE_POLICY_HAS_PROXY;
    p->user_firewall = 0;
    if (!set_copy(p->policy_routing, "")) return false;
    p->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_POLICY_ROUTING;
    if (s.presence & SETTINGS_TYPE_HAS_TRAFFIC_MGMT) p->traffic_mgmt = s.traffic_mgmt,
        p->presence |= POLICY_LIST_TYPE_POLICY_HAS_TRAFFIC_MGMT;
    if (s.presence & SETTINGS_TYPE_HAS_FORWARD_TRAFFIC_MGMT)
        p->forward_traffic_mgmt = s.forward_traffic_mgmt,
            p->presence |= POLICY_LIST_TYPE_POLICY_HAS_FORWARD_TRAFFIC_MGMT;
    if (s.presence & SETTINGS_TYPE_HAS_REVERSE_TRAFFIC_MGMT)
        p->reverse_traffic_mgmt = s.reverse_traffic_mgmt,
            p->presence |= POLICY_LIST_TYPE_POLICY_HAS_REVERSE_TRAFFIC_MGMT;
    if (s.presence & SETTINGS_TYPE_HAS_ICMP_ERROR_HANDLING)
        p->icmp_error_handling = s.icmp_error_handling, p->presence |= POLICY_LIST_TYPE_POLICY_HAS_ICMP_ERROR_HANDLING;
    if (s.presence & SETTINGS_TYPE_HAS_CONNECTION_RATE)
        p->connection_rate = s.connection_rate, p->presence |= POLICY_LIST_TYPE_POLICY_HAS_CONNECTION_RATE;
    if (s.presence & SETTINGS_TYPE_HAS_CONNECTION_RATE_ALARM)
        p->connection_rate_alarm = s.connection_rate_alarm,
            p->presence |= POLICY_LIST_TYPE_POLICY_HAS_CONNECTION_RATE_ALARM;
    if (s.presence & SETTINGS_TYPE_HAS_GEO_ACTION) p->geo_action = s.geo_action,
        p->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_GEO_ACTION;
    if (s.presence & SETTINGS_TYPE_HAS_SDWAN_ACTION) p->sdwan_action = s.sdwan_action,
        p->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_SDWAN_ACTION;
    if (s.presence & SETTINGS_TYPE_HAS_GEO_DENY_PAGE) p->geo_deny_page = s.geo_deny_page,
        p->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_GEO_DENY_PAGE;
    if (s.presence & SETTINGS_TYPE_HAS_TOR_BLOCK_ENABLED)
        p->tor_block_enabled = s.tor_block_enabled, p->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_TOR_BLOCK_ENABLED;
    if (s.presence & SETTINGS_TYPE_HAS_LOG_FOR_REPORT)
        p->log_for_report = s.log_for_report, p->presence |= POLICY_LIST_TYPE_POLICY_HAS_LOG_FOR_REPORT;
    // The presence bits of the settings are not asked for these fields: the values are copied as
    // they stand, and schedule, sticky timer and idle timeout are marked present either way.
    p->qos_marking = s.qos_marking;
    p->schedule = s.schedule;
    p->policy_sticky_timer = s.policy_sticky_timer;
    p->using_global_sticky_setting = s.using_global_sticky_setting;
    p->idle_timeout = s.idle_timeout;
    p->presence |= POLICY_LIST_TYPE_POLICY_HAS_SCHEDULE | POLICY_LIST_TYPE_POLICY_HAS_POLICY_STICKY_TIMER |
        POLICY_LIST_TYPE_POLICY_HAS_IDLE_TIMEOUT;
    // Flags go through is_true, so the entry holds exactly 0 or 1 whatever form the settings use.
    p->log = is_true(s.log_enabled) ? 1 : 0;
    p->ips_monitor_enabled = is_true(s.ips_monitor_enabled) ? 1 : 0;
    p->presence |= POLICY_LIST_TYPE_POLICY_HAS_IPS_MONITOR_ENABLED;
    if (s.presence & SETTINGS_TYPE_HAS_QUOTA_ENABLED)
        p->quota_enabled = is_true(s.quota_enabled) ? 1 : 0, p->presence |= POLICY_LIST_TYPE_POLICY_HAS_QUOTA_ENABLED;
    if (s.presence & SETTINGS_TYPE_HAS_COMPLIANCE_CHECK)
        p->compliance_check = is_true(s.compliance_check) ? 1 : 0,
            p->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_COMPLIANCE_CHECK;
    if (s.presence & SETTINGS_TYPE_HAS_NON_COMPLIANT_DROP)
        p->non_compliant_drop = is_true(s.non_compliant_drop) ? 1 : 0,
            p->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_NON_COMPLIANT_DROP;
    const bool out = kind == ENTRY_OUT;
    // Both global NAT flags are forced to 0 in an outgoing entry, even when the settings turn them
    // on.
    p->global_dnat = !out && is_true(s.apply_dnat_global) ? 1 : 0;
    p->global_1to1_nat = !out && is_true(s.apply_one_to_one_nat_rules) ? 1 : 0;
    p->send_tcp_reset = 1;
    p->presence |= POLICY_LIST_TYPE_POLICY_HAS_SEND_TCP_RESET;
    p->presence2 |= POLICY_LIST_TYPE_POLICY_HAS2_GLOBAL_DNAT | POLICY_LIST_TYPE_POLICY_HAS2_GLOBAL_1TO1_NAT;
    return true;
}

// Moves every entry that a selection names to just before `before`.
int muvpn_entries_move_before(int session, const char *selection, const std::string &before) {
    // The names are collected before anything moves, because removing and inserting entries
    // changes the tree that the selection points into.
    std::vector<std::string> names;
    kit::selection found(kit::document(), std::string(selection) + "/name");
    for (int i = 0; i < found.size(); ++i) names.push_back(svc::node_text(found[i]));
    // Each entry lands directly before the same target, so their order is kept: moving A and then
    // B before X gives A, B, X. The text is read before the removal, which is the last moment it
    // can be had.
    for (const std::string &n : names) {
        kit::built_xpath at = kit::xpath("/profile/policy-list/policy[name={}]", n);
        std::optional<std::string> xml = kit::get_direct(session, at);
        if (!xml || kit::remove_direct(session, at) != 0 || kit::insert(session, before, *xml) != 0) return -1;
    }
    return 0;
}

}  // namespace

int abs_policy_to_policy(int session, Abs_Policy_Type *stored, const kit::built_xpath *insert_xpath, int kind,
                         const char *anchor_policy) {
    // The entry's name, cut to the name limit with a number when it is too
    // long; an entry of the uncut name that is already there is another
    // object's, never overwritten nor doubled.
    const char *policy_name = text_of(stored->name);
    // The suffix is whatever follows the policy name: "Web.in-00" gives ".in-00". It is handed
    // over separately so that shortening falls on the policy name and the ending stays whole.
    const std::string full = policy_entry_name(policy_name, kind);
    const std::string suffix = full.substr(std::strlen(policy_name));
    bool cut = false;
    std::optional<std::string> fitted = fitted_name(session, kPolicyList, policy_name, suffix.c_str(), NAME_LIMIT, &cut);
    if (!fitted) {
        kit::error(session, kit::ERR_GENERAL, "abs-policy: no policy name can be derived from '%s'",
                   kit::message_text(policy_name, 128).c_str());
        return -1;
    }
    if (!cut && name_taken(session, kPolicyList, *fitted))
        return name_taken_refusal(session, "abs-policy", *fitted, "a policy it does not own");
    const std::string name = *fitted;
    kit::record<Policy_List_Type_policy> entry(KIT_BINDING(policy), "policy");
    if (!entry.valid() || !entry_fill(entry.get(), stored, kind, name)) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(policy)");
        return -1;
    }
    // The second entry of a mobile-VPN policy shares the first one's alarm.
    std::string kept;
    // Finds the alarm named by the first entry of the pair, so the incoming entry has to be
    // written before the outgoing one. If that entry has no alarm, `kept` stays empty.
    if (kind == ENTRY_OUT)
        if (std::optional<std::string> first = svc::stored_text(kit::xpath(
                "/profile/policy-list/policy[name={}]/alarm/text()", policy_entry_name(text_of(stored->name), ENTRY_IN))))
            kept = *first;
    const std::string alarm_name = policy_alarm_name(text_of(stored->name), kept, true);
    // The entry names an alarm only when one is wanted, but the update below runs in either case
    // so that an alarm stored earlier follows the policy. It also runs before the entry is placed,
    // so the alarm is there when the entry names it.
    if (policy_alarm_wanted(stored)) {
        if (!set_copy(entry->alarm, alarm_name)) return -1;
        entry->presence |= POLICY_LIST_TYPE_POLICY_HAS_ALARM;
    }
    if (add_update_alarm_action(session, stored, alarm_name) != 0) return -1;
    // The tree its text would read as: the entry is not written and parsed again.
    kit::owned_doc tree = kit::encode_tree(entry.get(), KIT_BINDING(policy), "policy");
    if (!tree) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(policy)");
        return -1;
    }
    if (list_ensure(session, kPolicyList) != 0) return -1;
    int rc = 0;
    // There are three ways to find the place: before a given item, by the rules for an add, or at
    // the position held by the session for other operations.
    if (insert_xpath != nullptr) {
        // An XPath that could not be built counts as a failure, before anything is inserted.
        if (!*insert_xpath) return -1;
        rc = kit::insert_node(session, **insert_xpath, std::move(tree));
        if (rc == 0 && kind != ENTRY_SINGLE && anchor_policy != nullptr) {
            std::optional<std::string> type =
                svc::stored_text(kit::xpath("/profile/abs-policy-list/abs-policy[name={}]/type/text()", anchor_policy));
            // Next to a firewall policy, the entries that use Any-MUVPN are gathered directly
            // before the insertion point as well: first those that have it as source, then those
            // that have it as destination. The selection is made anew for each, and takes in the
            // entry just inserted if it matches.
            if (type && *type == "Firewall") {
                rc = muvpn_entries_move_before(session, "/profile/policy-list/policy[from-alias-list/alias='Any-MUVPN']",
                                               **insert_xpath);
                if (rc == 0)
                    rc = muvpn_entries_move_before(
                        session, "/profile/policy-list/policy[to-alias-list/alias='Any-MUVPN']", **insert_xpath);
            }
        }
    } else if (kit::operation(session) == kit::OP_ADD) {
        // An entry of a mobile-VPN pair goes before the first entry whose source is Any-MUVPN, if
        // there is one. A single entry skips the lookup and takes the default place.
        std::optional<std::string> first;
        if (kind != ENTRY_SINGLE)
            first = svc::stored_text(
                std::string("/profile/policy-list/policy[from-alias-list/alias='Any-MUVPN'][1]/name/text()"));
        if (first) {
            rc = kit::insert_node(session, *kit::xpath("/profile/policy-list/policy[name={}]", *first), std::move(tree));
        } else {
            // The default place (a mobile-VPN entry with no policy that takes
            // its traffic goes there too): before the internal catch-all.
            int index = item_position(kPolicyList, policy_entry_name(kUnhandledInternal, ENTRY_SINGLE));
            // Position 0 means that the catch-all entry is not in the list, and then -1 puts the
            // new entry at the end.
            rc = kit::add_node(session, kPolicyList, std::move(tree), index > 0 ? index : -1);
        }
    } else {
        rc = kit::add_node(session, kPolicyList, std::move(tree), kit::policy_position(session, 1));
    }
    if (rc != 0) return -1;
    // The stored record names only the entries that are there.
    if (!text_list_add(abs_policy_policy_list_append, &stored->policy_list, name.c_str())) return -1;
    return 0;
}

}  // namespace objects
