#include "mgmtapi/objects/policy/abs_policy_model.h"

#include "mgmtapi/objects/policy/abs_alias.h"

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
const char *const kAnyMuvpn = "Any-MUVPN";
const char *const kPolicyAlarmsXpath = "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=4]";

namespace {

const char *const kAliasList = "/profile/alias-list";
const char *const kGroupList = "/profile/address-group-list";
const char *const kPolicyList = "/profile/policy-list";
const int kAlarmNameLimit = 47;

// Choice tags shared by abstract and concrete alias members and addresses.
enum { MEMBER_TUPLE = 1, MEMBER_ALIAS = 2 };
enum { ADDRESS_HOST = 1, ADDRESS_RANGE, ADDRESS_NETWORK, ADDRESS_NAMED, ADDRESS_HOST6, ADDRESS_RANGE6,
       ADDRESS_NETWORK6, ADDRESS_DOMAIN, ADDRESS_WILDCARD, ADDRESS_DYNAMIC, ADDRESS_CUSTOM };

namespace bit {
const uint32_t alias_property = 1u << 1;
const uint32_t member_device = 1u << 0;
const uint32_t abs_device = 1u << 1;
const uint32_t group_property = 1u << 1, group_members = 1u << 2;
const uint32_t nat_property = 1u << 1, nat_algorithm = 1u << 2, nat_proxy_arp = 1u << 4, nat_items = 1u << 5;
const uint32_t nat_member_ip = 1u << 4;
const uint32_t alarm_property = 1u << 0, alarm_severity = 1u << 1, alarm_email_enable = 1u << 4,
               alarm_block_enable = 1u << 8, alarm_block_interval = 1u << 9, alarm_block_violation = 1u << 10;
const uint32_t abs_alarm_block_enable = 1u << 2;
// Entry bits, the second word past 32.
const uint32_t p_common_name = 1u << 0, p_description = 1u << 1, p_property = 1u << 2,
               p_source_port_enabled = 1u << 11, p_source_port_list = 1u << 12, p_tls_setting = 1u << 13,
               p_reject_action = 1u << 14, p_proxy = 1u << 15, p_traffic_mgmt = 1u << 16, p_forward = 1u << 17,
               p_reverse = 1u << 18, p_nat = 1u << 19, p_schedule = 1u << 20, p_sticky_timer = 1u << 21,
               p_icmp = 1u << 22, p_connection_rate = 1u << 23, p_connection_rate_alarm = 1u << 24,
               p_log_for_report = 1u << 26, p_idle_timeout = 1u << 27, p_ips = 1u << 28, p_quota = 1u << 29,
               p_alarm = 1u << 30, p_tcp_reset = 1u << 31;
const uint32_t p2_policy_routing = 1u << 0, p2_global_dnat = 1u << 1, p2_global_1to1 = 1u << 2,
               p2_app_action = 1u << 3, p2_compliance = 1u << 4, p2_non_compliant = 1u << 5,
               p2_geo_action = 1u << 6, p2_sdwan = 1u << 7, p2_geo_deny = 1u << 8, p2_tor_block = 1u << 9;
}  // namespace bit

const int kDerivedProperty = 16, kManagedProperty = 128;

// Appends a copy of a text to a generated list of texts.
bool text_list_add(mgmt_append_fn append, void *list, const char *text) {
    auto *item = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
    return item != nullptr && set_copy(*item, text) && kit::list_append(append, list, item) > 0;
}

const char *first_text(const mgmt_list &list) {
    return list.head ? text_of(*static_cast<const mgmt_text *>(list.head->data)) : "";
}

}  // namespace

int address_group_write(int session, const std::string &name, const std::vector<Addr_Group_Member_Type_member *> &members,
                        int property, int encode_error_class) {
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    bool ok = group.valid() && set_copy(group->name, name);
    for (size_t i = 0; ok && i < members.size(); ++i)
        ok = kit::list_append(addr_group_member_append, &group->addr_group_member, members[i]) > 0;
    if (!ok) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(address-group)");
        return -1;
    }
    group->property = property;
    group->presence |= bit::group_property | (members.empty() ? 0 : bit::group_members);
    std::optional<std::string> xml = group.encode();
    if (!xml) {
        kit::error(session, encode_error_class, "failed to convert C structure to xml string(address-group)");
        return -1;
    }
    return kit::add(session, kGroupList, *xml, -1);
}

namespace {

// Writes an alias at the end of the alias list through the public add.
int alias_write(int session, const kit::record<Alias_Type> &alias) {
    std::optional<std::string> xml = alias.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(alias)");
        return -1;
    }
    return kit::add(session, kAliasList, *xml, -1);
}

Alias_Member_Type *alias_member_new() { return kit::item_new<Alias_Member_Type>(alias_member_init); }


}  // namespace

std::string policy_alarm_name(const char *policy_name, const std::string &kept, bool fresh) {
    // The one rule of derived alarm names; the name limit of alarms is
    // shorter than that of policies.
    return derived_alarm_name(policy_name ? policy_name : "", "py", {"py"}, kept, fresh).value_or("-py");
}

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
    for (xmlNodePtr c = item->children; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE || !xmlStrEqual(c->name, BAD_CAST "name")) continue;
        if (c->children != nullptr && c->children->next == nullptr && c->children->type == XML_TEXT_NODE)
            return c->children->content;
        scratch = svc::node_text(c);
        return BAD_CAST scratch.c_str();
    }
    return nullptr;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::string> derived_names(const char *list_xpath, const char *base,
                                       const std::vector<const char *> &extensions) {
    if (kit::document() == nullptr || base == nullptr) return {};
    const size_t base_length = std::strlen(base);
    std::vector<const char *> exts;
    for (const char *e : extensions) exts.push_back(e != nullptr && *e != '\0' ? e : nullptr);
    std::vector<std::vector<long>> numbers(exts.size());
    auto take = [&](std::string name) {
        while (!name.empty() && is_blank(name.back())) name.pop_back();
        if (!dotted_name_equal(name.c_str(), base)) return;
        long n = 0;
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
            if (std::strncmp(text, base, base_length) != 0 || text[base_length] != '.') continue;
            take(text);
        }
    }
    // The lowest number no name takes is at most one above their count.
    std::vector<std::string> out;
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

std::optional<std::string> derived_name(const char *list_xpath, const char *base, const char *extension) {
    std::vector<std::string> names = derived_names(list_xpath, base, {extension});
    if (names.empty()) return std::nullopt;
    return names[0];
}

int item_position(const char *list_xpath, const std::string &name) {
    if (kit::document() == nullptr) return 0;
    kit::selection list(kit::document(), list_xpath);
    if (list.empty()) return 0;
    // The list's name index finds a name held once; else the list is read
    // from its end.
    if (std::optional<xmlNodePtr> found = kit::item_by_name(list[0], kit::list_item_tag(list_xpath), name))
        return *found == nullptr ? 0 : kit::element_position(*found);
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
    const Settings_Type &s = stored->settings;
    bool blocks = stored->firewall == ACTION_BLOCK || stored->firewall == ACTION_REJECT;
    return (is_true(s.auto_block_enabled) && blocks) || is_true(s.notification_enabled) || is_true(s.snmp_enabled);
}


// ---- Alarms ------------------------------------------------------------------------

int policy_alarm_defaults(Alarm_Action_Type *alarm, const std::string &name) {
    if (!set_copy(alarm->name, name)) return -1;
    alarm->property = 0;
    alarm->enable = 1;
    alarm->email_enable = 0;
    alarm->block_ip_interval = 1200;
    alarm->remote_action.action_type = 1;
    alarm->launch_interval = 900;
    alarm->repeat_count = 10;
    alarm->presence |= bit::alarm_property | bit::alarm_email_enable | bit::alarm_block_interval;
    return 0;
}

void policy_alarm_block_apply(Alarm_Action_Type *alarm, const Abs_Policy_Type *stored) {
    bool blocks = is_true(stored->settings.auto_block_enabled) &&
                  (stored->firewall == ACTION_BLOCK || stored->firewall == ACTION_REJECT);
    alarm->severity = blocks ? 7 : 4;
    alarm->block_ip_enable = blocks ? 1 : 0;
    alarm->block_ip_violation = blocks ? 1 : 0;
    alarm->block_ip_interval = 1200;
    alarm->presence |=
        bit::alarm_severity | bit::alarm_block_enable | bit::alarm_block_violation | bit::alarm_block_interval;
}

void policy_alarm_notify_apply(Alarm_Action_Type *alarm, const Abs_Policy_Type *stored) {
    const Settings_Type &s = stored->settings;
    if (s.presence & settings_bit::launch_interval) alarm->launch_interval = s.launch_interval;
    if (s.presence & settings_bit::repeat_count) alarm->repeat_count = s.repeat_count;
    if (is_true(s.notification_enabled)) {
        alarm->remote_enable = 1;
        alarm->remote_action.action_type = s.notification_type == NOTIFY_POPUP ? 3 : 1;
    } else {
        alarm->remote_enable = 0;
    }
    alarm->trap_enable = is_true(s.snmp_enabled) ? 1 : 0;
}

int add_update_alarm_action(int session, const Abs_Policy_Type *stored, const std::string &name) {
    if (stored == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "%s:Invalid alarm name for", "add_update_alarm_action");
        return -1;
    }
    // Without the sub-list there is no alarm to update: only a wanted one fails.
    if (!policy_alarm_wanted(stored) && !kit::exists(session, std::string(kPolicyAlarmsXpath))) return 0;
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
    kit::record<Alarm_Action_Type> alarm(KIT_BINDING(alarm_action), "alarm-action");
    if (!alarm.valid() || !set_copy(alarm->name, name)) return -1;
    alarm->property = 0;
    alarm->enable = 1;
    alarm->trap_enable = from->trap_enable;
    alarm->remote_enable = from->remote_enable;
    alarm->remote_action.action_type = from->action_type;
    alarm->launch_interval = from->launch_interval;
    alarm->repeat_count = from->repeat_count;
    alarm->presence |= bit::alarm_property;
    if (from->presence & bit::abs_alarm_block_enable) {
        alarm->block_ip_enable = from->block_ip_enable;
        alarm->presence |= bit::alarm_block_enable;
    }
    return alarm_item_add(session, ALARMS_POLICY, *alarm.get(), true);
}

// ---- NAT and aliases ----------------------------------------------------------------

int policy_dnat_add(int session, const std::string &name, const char *address) {
    kit::record<Nat_Type> nat(KIT_BINDING(nat), "nat");
    auto *member = kit::item_new<Nat_Member_Type>(nat_item_member_init);
    if (!nat.valid() || member == nullptr || !set_copy(nat->name, name) || !set_copy(member->ip, address) ||
        kit::item_append(Nat_Type_nat_item_append, &nat->nat_item, member) <= 0) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(nat)");
        return -1;
    }
    nat->property = kDerivedProperty;
    nat->type = 4;
    nat->algorithm = 0;
    nat->proxy_arp = 1;
    nat->presence |= bit::nat_property | bit::nat_algorithm | bit::nat_proxy_arp | bit::nat_items;
    member->addr_type = 1;
    member->presence |= bit::nat_member_ip;
    std::optional<std::string> xml = nat.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(nat)");
        return -1;
    }
    return kit::add(session, "/profile/nat-list", *xml, -1);
}

int abs_policy_members_alias_add(int session, const char *policy_name, const std::string &alias_name,
                                 const Abs_Alias_Member_List_Type *members, int property) {
    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    if (!alias.valid() || !set_copy(alias->name, alias_name)) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(alias)");
        return -1;
    }
    alias->property = property;
    alias->presence |= bit::alias_property;
    bool auth_wanted = false;
    for (mgmt_list_node *n = members ? members->_elemList.head : nullptr; n != nullptr; n = n->next) {
        const auto *from = static_cast<const Abs_Alias_Member_Type *>(n->data);
        Alias_Member_Type *to = alias_member_new();
        if (to == nullptr) return -1;
        const int literal = abs_member_to_alias_member(*from, to);
        if (literal < 0) continue;
        if (from->tag == MEMBER_TUPLE) {
            const Abs_Alias_Member_Type_group_1 &tuple = from->u.tuple;
            Alias_Member_Type_choice_group_1 &out = to->member.u.tuple;
            if (literal > 0) {
                std::optional<std::string> group = derived_name(kGroupList, alias_name.c_str(), "pcy");
                auto *gm = kit::item_new<Addr_Group_Member_Type_member>(addr_group_member_entry_init);
                if (!group || gm == nullptr) return -1;
                gm->type = static_cast<uint8_t>(address_member_type(tuple.address.tag));
                abs_address_to_group_member(gm->address, tuple.address);
                // The alias would name a group that is not there: fail.
                if (address_group_write(session, *group, {gm}, property, kit::ERR_HANDLER_RECORD) != 0 ||
                    !set_copy(out.address, *group))
                    return -1;
            }
            const char *user = text_of(tuple.user);
            if (std::strcmp(user, "IKEv2-Users") != 0 && std::strcmp(user, "Any") != 0 &&
                std::strcmp(text_of(out.address), "Any") == 0 && std::strcmp(text_of(out.interface), "Any") == 0)
                auth_wanted = true;
        }
        if (kit::list_append(alias_member_list_append, &alias->alias_member_list, to) <= 0) return -1;
    }
    if (auth_wanted && std::strcmp(policy_name ? policy_name : "", kAuthPolicyName) != 0 &&
        !kit::exists(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kAuthPolicyName)))
        auth_policy_add(session);
    return alias_write(session, alias);
}

// ---- The stored record ----------------------------------------------------------------

int abs_policy_transfer(int session, const Abs_Policy_Type *in, Abs_Policy_Type *out) {
    const int alias_property = in->property == kManagedProperty ? kManagedProperty : kDerivedProperty;
    const char *name = text_of(in->name);
    // The stored record starts as the decoded one (texts shared on the
    // binding heap); what is not stored is dropped, what is derived is set.
    *out = *in;
    out->presence &= ~(abs_bit::abs_from | abs_bit::abs_to | abs_bit::routing | abs_bit::connection_alarm |
                       abs_bit::policy_nat | abs_bit::policy_list);
    out->from_alias_list = {};
    out->to_alias_list = {};
    out->policy_list = {};
    out->abs_from_alias_member_list = {};
    out->abs_to_alias_member_list = {};
    for (size_t i = 0; i < sizeof out->order; ++i) out->order[i] = static_cast<uint8_t>(i);
    for (size_t i = 0; i < sizeof out->settings.order; ++i) out->settings.order[i] = static_cast<uint8_t>(i);
    if (!(in->presence & abs_bit::property)) out->property = 0;
    out->presence |= abs_bit::property | abs_bit::from_alias_list | abs_bit::to_alias_list | abs_bit::policy_list;

    const bool has_from = in->presence & abs_bit::abs_from;
    const bool has_to = in->presence & abs_bit::abs_to;
    // Both alias names at once: their extensions differ, so neither write
    // changes the other's number.
    std::vector<std::string> alias_names = derived_names(kAliasList, name, {"from", "to"});
    if (alias_names.size() != 2) return -1;
    std::optional<std::string> from = alias_names[0];
    if (!text_list_add(from_alias_list_append, &out->from_alias_list, from->c_str())) return -1;
    if (in->type == ABS_FIREWALL || has_from) {
        if (has_from &&
            abs_policy_members_alias_add(session, name, *from, &in->abs_from_alias_member_list, alias_property) != 0)
            return -1;
    } else if (abs_policy_muvpn_alias_add(session, *from, in, out, 0) != 0) {
        return -1;
    }

    // Destination members, with the source-NAT alias of the rule applied.
    Abs_Alias_Member_List_Type to_members = in->abs_to_alias_member_list;
    const char *nat = (in->presence & abs_bit::policy_nat) ? text_of(in->policy_nat) : "";
    if (*nat != '\0') {
        out->presence |= abs_bit::policy_nat;
        std::optional<std::string> type =
            svc::stored_text(kit::xpath("/profile/nat-list/nat[name={}]/type/text()", nat));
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
    std::optional<std::string> to = alias_names[1];
    if (!text_list_add(to_alias_list_append, &out->to_alias_list, to->c_str())) return -1;
    if (in->type == ABS_FIREWALL || has_from) {
        if ((has_to || to_members._elemList.count > 0) &&
            abs_policy_members_alias_add(session, name, *to, &to_members, alias_property) != 0)
            return -1;
    } else if (abs_policy_muvpn_alias_add(session, *to, in, out, 1) != 0) {
        return -1;
    }

    Settings_Type &s = out->settings;
    s.presence &= ~settings_bit::connection_rate_alarm;
    if (in->presence & abs_bit::connection_alarm) {
        // Unique among every stored alarm action, whatever its sub-list.
        std::optional<std::string> alarm = unique_alarm_name(name);
        if (!alarm || !set_copy(s.connection_rate_alarm, *alarm)) return -1;
        s.presence |= settings_bit::connection_rate_alarm;
        // The settings would name an alarm that is not there: fail.
        if (connection_alarm_add(session, *alarm, &in->abs_connection_alarm) != 0) return -1;
    }

    if (is_true(s.apply_dnat_all_traffic)) {
        const char *address = text_of(s.dnat_src_ip);
        out->presence |= abs_bit::policy_nat;
        if (*address != '\0' && std::strcmp(address, "0.0.0.0") != 0) {
            std::optional<std::string> rule = derived_name("/profile/nat-list", name, "dnat");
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
        if (proxy_action_needs_cert_portal_by_name(session, proxy) == 1 && is_true(in->enabled) &&
            cert_portal_add(session) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to add cert portal service and policy.");
            return -1;
        }
    }

    if (is_true(s.notification_enabled)) {
        if (!(s.presence & settings_bit::repeat_count)) s.repeat_count = 10;
        if (!(s.presence & settings_bit::launch_interval)) s.launch_interval = 900;
        if (!(s.presence & settings_bit::notification_type)) s.notification_type = NOTIFY_EMAIL;
        s.presence |= settings_bit::repeat_count | settings_bit::launch_interval | settings_bit::notification_type;
    }
    return 0;
}

// ---- Policy entries --------------------------------------------------------------------

namespace {

// Fills an entry from the stored record.
bool entry_fill(Policy_List_Type_policy *p, const Abs_Policy_Type *st, int kind, const std::string &name) {
    const Settings_Type &s = st->settings;
    if (!set_copy(p->name, name)) return false;
    if (st->presence & abs_bit::common_name) p->common_name = st->common_name, p->presence |= bit::p_common_name;
    if (st->presence & abs_bit::description) p->description = st->description, p->presence |= bit::p_description;
    p->service = st->service;
    if (st->presence & abs_bit::tls_setting) p->tls_setting = st->tls_setting, p->presence |= bit::p_tls_setting;
    if (st->presence & abs_bit::reject_action)
        p->reject_action = st->reject_action, p->presence |= bit::p_reject_action;
    if (st->presence & abs_bit::source_port_enabled)
        p->source_port_enabled = st->source_port_enabled, p->presence |= bit::p_source_port_enabled;
    if (st->presence & abs_bit::source_port_list)
        p->source_port_list = st->source_port_list, p->presence |= bit::p_source_port_list;
    if (st->presence & abs_bit::app_action) p->app_action = st->app_action, p->presence2 |= bit::p2_app_action;
    p->property = st->property;
    p->presence |= bit::p_property;
    p->firewall = static_cast<uint8_t>(st->firewall + 1);
    p->enable = is_true(st->enabled) ? 1 : 0;
    const char *from = first_text(st->from_alias_list._elemList), *to = first_text(st->to_alias_list._elemList);
    if (kind == ENTRY_OUT) std::swap(from, to);
    if (!text_list_add(policy_from_alias_list_append, &p->from_alias_list, from) ||
        !text_list_add(policy_to_alias_list_append, &p->to_alias_list, to))
        return false;
    if (st->presence & abs_bit::policy_nat) p->nat = st->policy_nat, p->presence |= bit::p_nat;
    p->proxy = s.proxy;
    if (p->proxy.text == nullptr && !set_copy(p->proxy, "")) return false;
    p->presence |= bit::p_proxy;
    p->user_firewall = 0;
    if (!set_copy(p->policy_routing, "")) return false;
    p->presence2 |= bit::p2_policy_routing;
    if (s.presence & settings_bit::traffic_mgmt) p->traffic_mgmt = s.traffic_mgmt, p->presence |= bit::p_traffic_mgmt;
    if (s.presence & settings_bit::forward_traffic_mgmt)
        p->forward_traffic_mgmt = s.forward_traffic_mgmt, p->presence |= bit::p_forward;
    if (s.presence & settings_bit::reverse_traffic_mgmt)
        p->reverse_traffic_mgmt = s.reverse_traffic_mgmt, p->presence |= bit::p_reverse;
    if (s.presence & settings_bit::icmp_error_handling)
        p->icmp_error_handling = s.icmp_error_handling, p->presence |= bit::p_icmp;
    if (s.presence & settings_bit::connection_rate)
        p->connection_rate = s.connection_rate, p->presence |= bit::p_connection_rate;
    if (s.presence & settings_bit::connection_rate_alarm)
        p->connection_rate_alarm = s.connection_rate_alarm, p->presence |= bit::p_connection_rate_alarm;
    if (s.presence & settings_bit::geo_action) p->geo_action = s.geo_action, p->presence2 |= bit::p2_geo_action;
    if (s.presence & settings_bit::sdwan_action) p->sdwan_action = s.sdwan_action, p->presence2 |= bit::p2_sdwan;
    if (s.presence & settings_bit::geo_deny_page) p->geo_deny_page = s.geo_deny_page, p->presence2 |= bit::p2_geo_deny;
    if (s.presence & settings_bit::tor_block_enabled)
        p->tor_block_enabled = s.tor_block_enabled, p->presence2 |= bit::p2_tor_block;
    if (s.presence & settings_bit::log_for_report)
        p->log_for_report = s.log_for_report, p->presence |= bit::p_log_for_report;
    p->qos_marking = s.qos_marking;
    p->schedule = s.schedule;
    p->policy_sticky_timer = s.policy_sticky_timer;
    p->using_global_sticky_setting = s.using_global_sticky_setting;
    p->idle_timeout = s.idle_timeout;
    p->presence |= bit::p_schedule | bit::p_sticky_timer | bit::p_idle_timeout;
    p->log = is_true(s.log_enabled) ? 1 : 0;
    p->ips_monitor_enabled = is_true(s.ips_monitor_enabled) ? 1 : 0;
    p->presence |= bit::p_ips;
    if (s.presence & settings_bit::quota_enabled)
        p->quota_enabled = is_true(s.quota_enabled) ? 1 : 0, p->presence |= bit::p_quota;
    if (s.presence & settings_bit::compliance_check)
        p->compliance_check = is_true(s.compliance_check) ? 1 : 0, p->presence2 |= bit::p2_compliance;
    if (s.presence & settings_bit::non_compliant_drop)
        p->non_compliant_drop = is_true(s.non_compliant_drop) ? 1 : 0, p->presence2 |= bit::p2_non_compliant;
    const bool out = kind == ENTRY_OUT;
    p->global_dnat = !out && is_true(s.apply_dnat_global) ? 1 : 0;
    p->global_1to1_nat = !out && is_true(s.apply_one_to_one_nat_rules) ? 1 : 0;
    p->send_tcp_reset = 1;
    p->presence |= bit::p_tcp_reset;
    p->presence2 |= bit::p2_global_dnat | bit::p2_global_1to1;
    return true;
}

// Moves every entry that a selection names to just before `before`.
int muvpn_entries_move_before(int session, const char *selection, const std::string &before) {
    std::vector<std::string> names;
    kit::selection found(kit::document(), std::string(selection) + "/name");
    for (int i = 0; i < found.size(); ++i) names.push_back(svc::node_text(found[i]));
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
    const std::string name = policy_entry_name(text_of(stored->name), kind);
    kit::record<Policy_List_Type_policy> entry(KIT_BINDING(policy), "policy");
    if (!entry.valid() || !entry_fill(entry.get(), stored, kind, name)) {
        kit::error(session, kit::ERR_NOMEM, "failed to allocate memory(policy)");
        return -1;
    }
    // The second entry of a mobile-VPN policy shares the first one's alarm.
    std::string kept;
    if (kind == ENTRY_OUT)
        if (std::optional<std::string> first = svc::stored_text(kit::xpath(
                "/profile/policy-list/policy[name={}]/alarm/text()", policy_entry_name(text_of(stored->name), ENTRY_IN))))
            kept = *first;
    const std::string alarm_name = policy_alarm_name(text_of(stored->name), kept, true);
    if (policy_alarm_wanted(stored)) {
        if (!set_copy(entry->alarm, alarm_name)) return -1;
        entry->presence |= bit::p_alarm;
    }
    if (add_update_alarm_action(session, stored, alarm_name) != 0) return -1;
    std::optional<std::string> xml = entry.encode();
    if (!xml) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert C structure to xml string(policy)");
        return -1;
    }
    int rc = 0;
    bool written = true;
    if (insert_xpath != nullptr) {
        if (!*insert_xpath) return -1;
        rc = kit::insert(session, **insert_xpath, *xml);
        if (rc == 0 && kind != ENTRY_SINGLE && anchor_policy != nullptr) {
            std::optional<std::string> type =
                svc::stored_text(kit::xpath("/profile/abs-policy-list/abs-policy[name={}]/type/text()", anchor_policy));
            if (type && *type == "Firewall") {
                rc = muvpn_entries_move_before(session, "/profile/policy-list/policy[from-alias-list/alias='Any-MUVPN']",
                                               **insert_xpath);
                if (rc == 0)
                    rc = muvpn_entries_move_before(
                        session, "/profile/policy-list/policy[to-alias-list/alias='Any-MUVPN']", **insert_xpath);
            }
        }
    } else if (kit::operation(session) == kit::OP_ADD) {
        if (kind == ENTRY_SINGLE) {
            int index = item_position(kPolicyList, policy_entry_name(kUnhandledInternal, ENTRY_SINGLE));
            rc = kit::add(session, kPolicyList, *xml, index > 0 ? index : -1);
        } else {
            std::optional<std::string> first = svc::stored_text(
                std::string("/profile/policy-list/policy[from-alias-list/alias='Any-MUVPN'][1]/name/text()"));
            if (first)
                rc = kit::insert(session, *kit::xpath("/profile/policy-list/policy[name={}]", *first), *xml);
            else
                written = false;  // no catch-all to go before: the entry waits for the next ordering
        }
    } else {
        rc = kit::add(session, kPolicyList, *xml, kit::policy_position(session, 1));
    }
    if (rc != 0) return -1;
    // The stored record names only the entries that are there.
    if (written && !text_list_add(abs_policy_policy_list_append, &stored->policy_list, name.c_str())) return -1;
    return 0;
}

}  // namespace objects
