// Blocked sites and their exceptions: every entry is a sound address, an
// alias of custom dynamic addresses or a domain name given once. Entries of
// these lists are never removed one by one through validation; the abstract
// blocked-site object rewrites them as a whole.
#include "mgmtapi/validators/security/blocked_site_validators.h"

#include <cctype>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/addr_items.h"
#include "mgmtapi/services/network_queries.h"

namespace validators {

namespace {

enum class duplicate_form { OVERLAP, LABELLED };

// The elements an absolute path of plain names selects below `root`; false
// when the path is not of that form.
bool select_path(xmlNodePtr root, const char *path, std::vector<xmlNodePtr> *out) {
    std::vector<std::string> steps;
    const char *at = path;
    if (*at != '/') return false;
    while (*at == '/') {
        const char *end = at + 1;
        while (*end != '\0' && *end != '/') ++end;
        std::string step(at + 1, end);
        if (step.empty()) return false;
        for (char c : step)
            if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
        steps.push_back(std::move(step));
        at = end;
    }
    if (*at != '\0' || steps.empty()) return false;
    if (root == nullptr || std::strcmp(reinterpret_cast<const char *>(root->name), steps[0].c_str()) != 0)
        return true;
    std::vector<xmlNodePtr> level{root};
    for (size_t i = 1; i < steps.size(); ++i) {
        std::vector<xmlNodePtr> next;
        for (xmlNodePtr node : level)
            for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
                if (child->type == XML_ELEMENT_NODE &&
                    std::strcmp(reinterpret_cast<const char *>(child->name), steps[i].c_str()) == 0)
                    next.push_back(child);
        level.swap(next);
    }
    *out = std::move(level);
    return true;
}

// The address items of the fragment's entries at `path`, from the tree the
// request already parsed when `xml` is its fragment. -1 after recording why.
int items_of(int session, const char *xml, const char *path, int reason_flag, const char *list,
             addr_item_list *items) {
    kit::owned_doc own;
    xmlNodePtr root = kit::request_fragment(xml);
    if (root == nullptr) {
        own = kit::parse(xml);
        if (!own) return kit::error(session, kit::ERR_GENERAL, "Failed to read the %s fragment", list), -1;
        root = xmlDocGetRootElement(own.get());
    }
    std::vector<xmlNodePtr> entries;
    if (!select_path(root, path, &entries)) {
        if (addr_items_from_xml(session, xml, reason_flag, path, items, nullptr) == 0) return 0;
        kit::error(session, kit::ERR_GENERAL, "Invalid address entry in %s", list);
        return -1;
    }
    for (xmlNodePtr entry : entries) {
        if (addr_item_resolve_append(session, addr_item_from_xml_node(entry, reason_flag, nullptr), items) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Invalid address entry in %s", list);
            return -1;
        }
    }
    return 0;
}

// A blocked or exception site may name an alias only when every member of
// it is a set of custom dynamic addresses.
int custom_dynamic_alias_check(int session, const std::string &name) {
    std::string shown = kit::message_text(name);
    if (!kit::object_exists(session, kit::xpath("/profile/alias-list/alias[name={}]", name))) {
        kit::error(session, kit::ERR_GENERAL, "Alias '%s' does not exist in alias list", shown.c_str());
        kit::catalogue(session, 100, {"Alias", shown});
        return -1;
    }
    std::optional<std::string> stored = kit::get(session, kit::xpath("/profile/abs-alias-list/abs-alias[name={}]", name));
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "Failed to retrieve alias '%s'", shown.c_str());
        return -1;
    }
    kit::record<Abs_Alias_Type> alias(KIT_BINDING(abs_alias), "abs-alias");
    if (!alias.valid() || alias.decode(*stored) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "Failed to parse alias '%s'", shown.c_str());
        return -1;
    }
    for (const Abs_Alias_Member_Type *member : kit::items<Abs_Alias_Member_Type>(alias->abs_alias_member_list._elemList)) {
        if (member->tag == ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE &&
            member->u.tuple.address.tag == ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_CUSTOM_DYNAMIC_ADDRS)
            continue;
        kit::error(session, kit::ERR_GENERAL,
                   "Alias '%s' is not a custom dynamic alias; only aliases with custom-dynamic-addrs members are "
                   "supported in blocked/exception sites",
                   shown.c_str());
        kit::catalogue(session, 15, {shown});
        return -1;
    }
    return 0;
}

void labelled_duplicate_report(int session, const addr_item *item, const addr_item *) {
    addr_item_duplicate_report(session, item);
}

// The check shared by both lists: sound items, usable aliases (each read
// once), no domain name twice, and when `count` the domain names against the
// platform's recommended number.
int site_list_check(int session, const char *xml, const char *path, int reason_flag, duplicate_form form,
                    const char *list, bool count) {
    if (xml == nullptr || path == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "No %s given to check", list);
        return -1;
    }
    addr_item_list items;
    if (items_of(session, xml, path, reason_flag, list, &items) != 0) return -1;
    if (addr_items_check(session, &items) != 0) return -1;
    std::unordered_set<std::string> aliases;
    for (const addr_item &item : items)
        if (item.kind == ADDR_ALIAS && aliases.insert(item.text).second &&
            custom_dynamic_alias_check(session, item.text) != 0)
            return -1;
    addr_report_fn report = form == duplicate_form::LABELLED ? labelled_duplicate_report : addr_items_overlap_report;
    if (addr_list_fqdn_duplicates(session, &items, report) != 0) return -1;
    if (count) {
        int domains = 0;
        for (const addr_item &item : items)
            if (item.kind == ADDR_DOMAIN) ++domains;
        fqdn_limit_note(session, domains);
    }
    return 0;
}

// Entries of these lists are replaced with their list (through the
// abstract blocked-site object), never deleted one by one.
int refuse_delete(int session, const char *list) {
    kit::error(session, kit::ERR_GENERAL, "Entries of %s cannot be deleted", list);
    return -1;
}

// The path of the entries: those of the list, or the one entry a fragment
// whose root is an entry holds.
const char *entry_path(const char *xml, const char *list_path, const char *entry_root, const char *entry_path) {
    xmlNodePtr root = kit::request_fragment(xml);
    std::string name = root != nullptr ? reinterpret_cast<const char *>(root->name) : kit::root_name(xml);
    return name == entry_root ? entry_path : list_path;
}

int blocked_ip_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if ((xpath == nullptr && xml == nullptr) || kit::operation(session) == kit::OP_DELETE)
        return refuse_delete(session, "blocked-ip-list");
    return site_list_check(session, xml, entry_path(xml, "/blocked-ip-list/blocked-ip", "blocked-ip", "/blocked-ip"),
                           0, duplicate_form::OVERLAP, "blocked-ip-list", true);
}

int abs_blocked_ip_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if ((xpath == nullptr && xml == nullptr) || kit::operation(session) == kit::OP_DELETE)
        return refuse_delete(session, "abs-blocked-ip-list");
    return site_list_check(session, xml, "/abs-blocked-ip-list/blocked-ip-list/blocked-ip", 0,
                           duplicate_form::OVERLAP, "abs-blocked-ip-list", true);
}

int blocked_ip_exception_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if ((xpath == nullptr && xml == nullptr) || kit::operation(session) == kit::OP_DELETE)
        return refuse_delete(session, "blocked-ip-exception-list");
    return site_list_check(session, xml,
                           entry_path(xml, "/blocked-ip-exception-list/exception-ip", "exception-ip", "/exception-ip"),
                           1, duplicate_form::LABELLED, "blocked-ip-exception-list", true);
}

}  // namespace

int ipv4_range_check(int session, const char *start, const char *end, const char *netmask) {
    if (start == nullptr || end == nullptr) return 1;
    int verdict = kit::ipv4_same_subnet(start, end, netmask);
    if (verdict == 0) return 0;
    std::string first = kit::message_text(start), last = kit::message_text(end);
    if (verdict == 2) {
        kit::error(session, kit::ERR_GENERAL, "The start ip %s and the end ip %s must be in the same subnet",
                   first.c_str(), last.c_str());
        kit::catalogue(session, 195, {first, last});
    } else {
        kit::error(session, kit::ERR_GENERAL, " %s should be smaller than %s", first.c_str(), last.c_str());
        kit::catalogue(session, 104, {first, last});
    }
    return 1;
}

int exception_address_list_check(int session, const char *fragment, const char *element_path, int count_flag) {
    if (fragment == nullptr || element_path == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "No exception list given to check");
        return -1;
    }
    return site_list_check(session, fragment, element_path, 1, duplicate_form::OVERLAP, "exception list",
                           count_flag != 0);
}

}  // namespace validators

KIT_REGISTER(blocked_ip_list_row, kit::register_validator("blocked-ip-list", validators::blocked_ip_list_validate))
KIT_REGISTER(abs_blocked_ip_list_row,
             kit::register_validator("abs-blocked-ip-list", validators::abs_blocked_ip_list_validate))
KIT_REGISTER(blocked_ip_exception_list_row,
             kit::register_validator("blocked-ip-exception-list", validators::blocked_ip_exception_list_validate))
