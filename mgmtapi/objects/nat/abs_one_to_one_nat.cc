#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/nat/abs_one_to_one_nat.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "mgmtapi/bindings/abs_one_to_one_nat_list.h"
#include "mgmtapi/bindings/one_to_one_nat_list.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/objects/nat/nat_common.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/services/reference_index.h"
#include "mgmtapi/services/text_reads.h"

namespace {

using namespace objects::nat;

const char *const kNatBase = "Nat";
const char *const kRealBase = "Real";
const char *const kExtension = "1nat";
const char *const kEntryList = "/profile/one-to-one-nat-list";

// Choice tags of an abstract address.
const uint32_t kMaxHosts = 99999;

// The group member of an abstract address; a range is stored by its first
// and last address, the last one counted in 32 bits (past 255.255.255.255
// it wraps to 0.0.0.0). nullptr after its reason.
Addr_Group_Member_Type_member *member_of(int session, const Abs_Nat_Address_Type &address) {
    Addr_Group_Member_Type_member *member = group_member_new();
    if (member == nullptr) {
        no_memory(session, "address-group");
        return nullptr;
    }
    auto copied = [&](bool whole) {
        if (!whole) no_memory(session, "address-group");
        return whole ? member : nullptr;
    };
    switch (address.tag) {
        case ABS_NAT_ADDRESS_TYPE_TAG_HOST_IP_ADDR:
            return copied(group_member_host(member, text_of(address.u.host_ip_addr)));
        case ABS_NAT_ADDRESS_TYPE_TAG_RANGE: {
            std::optional<uint32_t> start = ipv4_parse(text_of(address.u.range.start_ip_addr));
            if (!start || address.u.range.host_num < 1) {
                fail(session, "1to1 nat error, the address range is not valid.");
                return nullptr;
            }
            uint32_t end = *start + (address.u.range.host_num - 1u);
            member->type = 3;
            member->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE;
            return copied(set_copy(member->address.u.range.start_ip_addr, text_of(address.u.range.start_ip_addr)) &&
                          set_copy(member->address.u.range.end_ip_addr, ipv4_text(end)));
        }
        case ABS_NAT_ADDRESS_TYPE_TAG_NETWORK:
            member->type = 2;
            member->address.tag = ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK;
            member->address.u.network.ip_mask = address.u.network.ip_mask;
            return copied(
                set_copy(member->address.u.network.ip_network_addr, text_of(address.u.network.ip_network_addr)));
        default:
            fail(session, "Abs one-to-one nat address is NULL");
            return nullptr;
    }
}

// Writes the derived group of one side, appended; its name, or nullopt
// after its reason (the public add gives its own).
std::optional<std::string> group_write(int session, const Abs_Nat_Address_Type &address, const char *base) {
    Addr_Group_Member_Type_member *member = member_of(session, address);
    if (member == nullptr) return std::nullopt;
    std::optional<std::string> name = objects::unique_name(session, "/profile/address-group-list", base, kExtension);
    if (!name) {
        fail(session, "A name for the derived address group could not be made");
        return std::nullopt;
    }
    if (address_group_add(session, *name, member, DERIVED_PROPERTY, "", GROUP_LAST) != 0) return std::nullopt;
    return name;
}

int rule_write(int session, const Abs_One_To_One_Nat_Type *rule) {
    std::optional<std::string> nat = group_write(session, rule->abs_nat_address, kNatBase);
    if (!nat) return -1;
    std::optional<std::string> real = group_write(session, rule->abs_real_address, kRealBase);
    if (!real) return -1;
    kit::record<One_To_One_Nat_Type> entry(KIT_BINDING(one_to_one_nat), "one-to-one-nat");
    if (!entry.valid() || !set_copy(entry->real_address, *real) || !set_copy(entry->nat_address, *nat) ||
        !set_copy(entry->interface, text_of(rule->interface)))
        return no_memory(session, "one-to-one-nat");
    std::optional<std::string> xml = entry.encode();
    if (!xml) return not_encoded(session, "one-to-one-nat");
    if (objects::list_ensure(session, kEntryList) != 0) return -1;
    return kit::add(session, kEntryList, *xml, -1) == 0 ? 0 : -1;
}

enum side_read_result { SIDE_READ, SIDE_NOT_ABSTRACT, SIDE_UNREADABLE };

// One side read back from its group: a side whose name holds its base word
// and "1nat" is read from the group it names, whatever made the group. A
// side of another name, a group that is gone, or one whose first member is
// no host, range of at most 99999 hosts or network, cannot be given in the
// abstract form.
side_read_result side_read(int session, const char *name, const char *base, Abs_Nat_Address_Type &address) {
    const std::string side = name != nullptr ? name : "";
    if (!objects::contains(side, base) || !objects::contains(side, kExtension)) return SIDE_NOT_ABSTRACT;
    kit::built_xpath stored = kit::xpath("/profile/address-group-list/address-group[name={}]", side);
    if (!stored || !kit::exists(session, *stored)) return SIDE_NOT_ABSTRACT;
    kit::record<Address_Group_Type> group(KIT_BINDING(address_group), "address-group");
    if (!group_read(session, name, group)) return SIDE_UNREADABLE;
    const Addr_Group_Member_Type_member *member = first_member(group.get());
    auto copied = [&](bool whole) {
        if (whole) return SIDE_READ;
        no_memory(session, "abs-one-to-one-nat");
        return SIDE_UNREADABLE;
    };
    switch (member ? member->address.tag : 0) {
        case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_HOST_IP_ADDR:
            address.tag = ABS_NAT_ADDRESS_TYPE_TAG_HOST_IP_ADDR;
            return copied(set_copy(address.u.host_ip_addr, text_of(member->address.u.host_ip_addr)));
        case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE: {
            std::optional<uint32_t> start = ipv4_parse(text_of(member->address.u.range.start_ip_addr));
            std::optional<uint32_t> end = ipv4_parse(text_of(member->address.u.range.end_ip_addr));
            if (!start || !end) return SIDE_NOT_ABSTRACT;
            uint32_t hosts = *end - *start + 1u;
            if (hosts < 1 || hosts > kMaxHosts) return SIDE_NOT_ABSTRACT;
            address.tag = ABS_NAT_ADDRESS_TYPE_TAG_RANGE;
            address.u.range.host_num = hosts;
            return copied(set_copy(address.u.range.start_ip_addr, text_of(member->address.u.range.start_ip_addr)));
        }
        case ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_NETWORK:
            address.tag = ABS_NAT_ADDRESS_TYPE_TAG_NETWORK;
            address.u.network.ip_mask = member->address.u.network.ip_mask;
            return copied(
                set_copy(address.u.network.ip_network_addr, text_of(member->address.u.network.ip_network_addr)));
        default:
            return SIDE_NOT_ABSTRACT;
    }
}

// One entry as the read gives it: both sides read from their groups.
side_read_result rule_read(int session, const One_To_One_Nat_Type *entry, Abs_One_To_One_Nat_Type *rule) {
    side_read_result nat = side_read(session, text_of(entry->nat_address), kNatBase, rule->abs_nat_address);
    side_read_result real = side_read(session, text_of(entry->real_address), kRealBase, rule->abs_real_address);
    if (nat == SIDE_UNREADABLE || real == SIDE_UNREADABLE) return SIDE_UNREADABLE;
    return nat == SIDE_READ && real == SIDE_READ ? SIDE_READ : SIDE_NOT_ABSTRACT;
}

// How many entries name each group (one naming it on both sides counts once).
using naming_counts = std::unordered_map<std::string, int>;

void count_naming(const std::string &real, const std::string &nat, naming_counts &counts) {
    ++counts[real];
    if (nat != real) ++counts[nat];
}

// The counts of every stored entry, in one walk of the list.
naming_counts stored_naming() {
    naming_counts counts;
    kit::selection list(kit::document(), kEntryList);
    if (list.empty()) return counts;
    for (xmlNodePtr entry = list[0]->children; entry != nullptr; entry = entry->next)
        if (kit::plain_element(entry, "one-to-one-nat"))
            count_naming(svc::child_text(entry, "real-address"), svc::child_text(entry, "nat-address"), counts);
    return counts;
}

// What names the groups of the entries going: the stored entries, the
// entries going, and the other objects the in-use rows of address groups
// know.
struct group_users {
    naming_counts stored, going;
};

bool group_named_elsewhere(int session, const std::string &group, const group_users &users) {
    const auto stored = users.stored.find(group), going = users.going.find(group);
    const int going_count = going == users.going.end() ? 0 : going->second;
    if (stored != users.stored.end() && stored->second > going_count) return true;
    const ref_check_table *table = ref_check_table_find("address-group", REF_MUST_NOT_BE_USED);
    if (table == nullptr) return false;
    std::vector<signed char> answers;
    reference_index_in_use(table->outer, table->rows, table->row_count, group, answers);
    for (int i = 0; i < table->row_count; ++i) {
        const ref_check_row &row = table->rows[i];
        if (std::string(row.format).rfind(kEntryList, 0) == 0) continue;  // counted above
        if (answers[static_cast<size_t>(i)] == 1 ||
            (answers[static_cast<size_t>(i)] < 0 && kit::exists(session, kit::xpath(row.format, group))))
            return true;
    }
    return false;
}

// Removes the derived groups a removed entry names; a caller's group, and
// one that something else still names, stay.
int groups_delete(int session, const One_To_One_Nat_Type *entry, const group_users &users) {
    const struct {
        const char *name;
        const char *base;
    } sides[] = {{text_of(entry->nat_address), kNatBase}, {text_of(entry->real_address), kRealBase}};
    for (const auto &side : sides) {
        if (!is_derived_group(session, side.name, side.base, kExtension, DERIVED_PROPERTY)) continue;
        if (group_named_elsewhere(session, side.name, users)) continue;
        if (kit::remove(session, kit::xpath("/profile/address-group-list/address-group[name={} and property={}]",
                                            side.name, static_cast<int>(DERIVED_PROPERTY))) != 0)
            return fail(session, "failed to delete address group");
    }
    return 0;
}

}  // namespace

int abs_one_to_one_nat_add_cb(int session, const char *xml) {
    if (xml == nullptr) return -1;
    fragment_root root = root_of(xml);
    // The root is taken as it is written: a tag with attributes or namespace
    // declarations is neither form.
    if (!root.decorated && root.name == "abs-one-to-one-nat-list") {
        kit::record<Abs_One_To_One_Nat_List_Type> list(KIT_BINDING(abs_one_to_one_nat_list), "abs-one-to-one-nat-list");
        if (!list.valid()) return no_memory(session, "abs-one-to-one-nat-list");
        if (list.decode(xml, session) != 0) return -1;
        for (const Abs_One_To_One_Nat_Type *rule : items<Abs_One_To_One_Nat_Type>(list->_elemList))
            if (rule_write(session, rule) != 0) return -1;
        return 0;
    }
    if (!root.decorated && root.name == "abs-one-to-one-nat") {
        kit::record<Abs_One_To_One_Nat_Type> rule(KIT_BINDING(abs_one_to_one_nat), "abs-one-to-one-nat");
        if (!rule.valid()) return no_memory(session, "abs-one-to-one-nat");
        if (rule.decode(xml, session) != 0) return -1;
        return rule_write(session, rule.get());
    }
    return fail(session, "Failed to convert xml string to c structure");
}

char *abs_one_to_one_nat_get_cb(int session, const char *xpath) {
    (void)xpath;
    std::optional<std::string> text = kit::get(session, kEntryList);
    if (!text) return nullptr;
    kit::record<One_To_One_Nat_List_Type> entries(KIT_BINDING(one_to_one_nat_list), "one-to-one-nat-list");
    kit::record<Abs_One_To_One_Nat_List_Type> rules(KIT_BINDING(abs_one_to_one_nat_list), "abs-one-to-one-nat-list");
    auto no_answer = [&] {
        no_memory(session, "abs-one-to-one-nat-list");
        return nullptr;
    };
    if (!entries.valid() || !rules.valid()) return no_answer();
    if (entries.decode(*text, session) != 0) {
        fail(session, "Failed to convert xml string to C structure");
        return nullptr;
    }
    for (const One_To_One_Nat_Type *entry : items<One_To_One_Nat_Type>(entries->_elemList)) {
        auto *rule = kit::item_new<Abs_One_To_One_Nat_Type>(abs_one_to_one_nat_init);
        if (rule == nullptr || !set_copy(rule->interface, text_of(entry->interface))) return no_answer();
        const side_read_result read = rule_read(session, entry, rule);
        if (read == SIDE_UNREADABLE) return nullptr;
        // An entry that the abstract form cannot give is not an abstract rule
        // (one such entry leaves the others readable).
        if (read == SIDE_NOT_ABSTRACT) continue;
        if (kit::item_append(abs_one_to_one_nat_list_append, rules.get(), rule) <= 0) return no_answer();
    }
    if (rules->_elemList.count == 0) return nullptr;
    std::optional<std::string> xml = rules.encode();
    if (!xml) {
        not_encoded(session, "abs-one-to-one-nat-list");
        return nullptr;
    }
    return answer(*xml);
}

int abs_one_to_one_nat_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) {
        kit::error(session, kit::ERR_XPATH, "empty xpath");
        return -1;
    }
    std::string rewritten = rewrite_outside_literals(xpath, "abs-one-to-one-nat", "one-to-one-nat");
    if (!kit::exists(session, rewritten)) {
        kit::error(session, kit::ERR_GENERAL, "failed to get xml: xpath=%s", rewritten.c_str());
        return -1;
    }
    std::optional<selected_items> selected = selected_list(session, rewritten, "one-to-one-nat-list", "one-to-one-nat");
    kit::record<One_To_One_Nat_List_Type> entries(KIT_BINDING(one_to_one_nat_list), "one-to-one-nat-list");
    if (!selected || !entries.valid() || entries.decode(selected->list_xml, session) != 0)
        return fail(session, "failed to convert xml string to C structure(one-to-one-nat)");
    // Only what the read shows goes: the list keeps the entries that are no
    // abstract rules, and an XPath selecting one of them is refused.
    std::vector<One_To_One_Nat_Type *> going;
    std::vector<int> going_positions;
    int position = 0;
    for (One_To_One_Nat_Type *entry : items<One_To_One_Nat_Type>(entries->_elemList)) {
        ++position;
        kit::record<Abs_One_To_One_Nat_Type> rule(KIT_BINDING(abs_one_to_one_nat), "abs-one-to-one-nat");
        if (!rule.valid()) return no_memory(session, "abs-one-to-one-nat");
        const side_read_result read = rule_read(session, entry, rule.get());
        if (read == SIDE_UNREADABLE) return fail(session, "failed to convert xml string to C structure(one-to-one-nat)");
        if (read == SIDE_NOT_ABSTRACT && !selected->whole) {
            kit::error(session, kit::ERR_GENERAL,
                       "%s selects a one-to-one NAT entry that is no abstract rule: delete it in %s", rewritten.c_str(),
                       kEntryList);
            return -1;
        }
        if (read == SIDE_NOT_ABSTRACT) continue;
        going.push_back(entry);
        going_positions.push_back(position);
    }
    if (going.empty()) return 0;
    group_users users{stored_naming(), {}};
    for (const One_To_One_Nat_Type *entry : going)
        count_naming(text_of(entry->real_address), text_of(entry->nat_address), users.going);
    for (const One_To_One_Nat_Type *entry : going)
        if (groups_delete(session, entry, users) != 0) return -1;
    if (!selected->whole || static_cast<int>(going.size()) == position) {
        if (kit::remove(session, selected->whole ? std::string(kEntryList) + "/one-to-one-nat" : rewritten) != 0)
            return fail(session, "failed to delete one-to-one nat");
        return 0;
    }
    // From the last, so that the positions before it stay.
    for (auto at = going_positions.rbegin(); at != going_positions.rend(); ++at)
        if (kit::remove(session, std::string(kEntryList) + "/one-to-one-nat[" + std::to_string(*at) + "]") != 0)
            return fail(session, "failed to delete one-to-one nat");
    return 0;
}

int abs_one_to_one_nat_update_cb(int session, const char *xpath, const char *xml) {
    if (abs_one_to_one_nat_delete_cb(session, xpath) != 0) return -1;
    return abs_one_to_one_nat_add_cb(session, xml);
}

KIT_REGISTER(abs_one_to_one_nat_row,
             kit::register_object({"/profile/abs-one-to-one-nat-list", abs_one_to_one_nat_add_cb,
                                   abs_one_to_one_nat_get_cb, abs_one_to_one_nat_delete_cb,
                                   abs_one_to_one_nat_update_cb, nullptr}))
