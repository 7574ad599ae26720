// The gateway wireless controller: its global settings, SSIDs, access points
// and policy domains. Every access point, SSID and global-settings fragment
// written or read passes through its record, so what is stored and what is
// answered is the record's canonical form; the secrets are stored enciphered
// and answered in clear. Deleting an SSID or an access point takes it out of
// the policy domains, and switching the controller on or off adds or removes
// its built-in policy.
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/ap_list.h"
#include "mgmtapi/bindings/global_settings.h"
#include "mgmtapi/bindings/policy_domain_list.h"
#include "mgmtapi/bindings/ssid_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {

namespace {

const char *const kDomainList = "/profile/gateway-wireless-controller/policy-domain-list";
const char *const kDomains = "/profile/gateway-wireless-controller/policy-domain-list/policy-domain";
const char *const kDomainBySsid = "/profile/gateway-wireless-controller/policy-domain-list/policy-domain[ssid-name={}]";
const char *const kStoredSwitch = "/profile/gateway-wireless-controller/global-settings/gwc-enabled";
const char *const kPolicyList = "/profile/abs-policy-list";
const char *const kPolicyByName = "/profile/abs-policy-list/abs-policy[name={}]";
const char *const kPolicyName = "Quorvane Gateway Wireless Controller";
const char *const kPolicyService = "QV-Gateway-Wireless-Controller";
// The stored form of every secret here is an Encrypt_String_192_Type.
const size_t kSecretMax = 192;
// true_false members: 1 is "false".
const uint16_t kFalse = 1;

// ---- Secrets ---------------------------------------------------------------------------

// A present secret converted in place; the element is named, never its text.
int secret_convert(int session, mgmt_text &field, const char *element, kit::cipher_direction direction) {
    if (!kit::has_text(field)) return 0;
    std::optional<std::string> converted = kit::password_crypt(field.text, direction);
    if (!converted) {
        kit::error(session, kit::ERR_GENERAL, "Failed to %s the %s", direction == kit::ENCIPHER ? "encrypt" : "decrypt",
                   element);
        return -1;
    }
    if (direction == kit::ENCIPHER && converted->size() > kSecretMax)
        return kit::element_too_long(session, element, converted->size(), kSecretMax);
    if (!kit::set_copy(field, *converted)) return kit::fail(session, "no memory for a wireless secret");
    field.cdata = 0;
    return 0;
}

int ap_secrets(int session, Ap_Type &ap, kit::cipher_direction direction) {
    return secret_convert(session, ap.password, "password", direction);
}

int ssid_secrets(int session, Ssid_Type &ssid, kit::cipher_direction direction) {
    if (int rc = secret_convert(session, ssid.passphrase, "passphrase", direction); rc != 0) return rc;
    if (int rc = secret_convert(session, ssid.radius_secret, "radius-secret", direction); rc != 0) return rc;
    return secret_convert(session, ssid.radius_acct_secret, "radius-acct-secret", direction);
}

int settings_secrets(int session, Gwc_Global_Settings &settings, kit::cipher_direction direction) {
    return secret_convert(session, settings.global_passphrase, "global-passphrase", direction);
}

// ---- Items and their lists -------------------------------------------------------------

// A row that holds a list of items: the item and list records, and the
// secrets of one item.
template <typename Item, typename List>
struct item_list {
    const char *item_tag;
    const char *list_tag;
    kit::binding_ops item_ops;
    kit::binding_ops list_ops;
    int (*secrets)(int session, Item &item, kit::cipher_direction direction);
};

const item_list<Ap_Type, Ap_List_Type> kAccessPoints{"ap", "ap-list", KIT_BINDING(gwc_ap), KIT_BINDING(gwc_ap_list),
                                                     ap_secrets};
const item_list<Ssid_Type, Ssid_List_Type> kSsids{"ssid", "ssid-list", KIT_BINDING(ssid), KIT_BINDING(ssid_list),
                                                  ssid_secrets};

template <typename Item, typename List>
int list_secrets(const item_list<Item, List> &kind, int session, List &list, kit::cipher_direction direction) {
    for (Item *item : kit::items<Item>(list._elemList))
        if (int rc = kind.secrets(session, *item, direction); rc != 0) return rc;
    return 0;
}

// One item or the whole list, as a text or a stored node, converted in the
// direction given and encoded again; nullopt (explained) on any failure.
template <typename Item, typename List, typename Source>
std::optional<std::string> canonical(const item_list<Item, List> &kind, int session, const std::string &root,
                                     const Source &source, kit::cipher_direction direction) {
    if (root == kind.item_tag) {
        kit::record<Item> item(kind.item_ops, kind.item_tag);
        if (!item.valid()) {
            kit::fail(session, "no memory for a wireless record");
            return std::nullopt;
        }
        if (item.decode(source, session) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to %s structure", kind.item_tag);
            return std::nullopt;
        }
        if (kind.secrets(session, *item.get(), direction) != 0) return std::nullopt;
        std::optional<std::string> text = item.encode();
        if (!text) kit::error(session, kit::ERR_GENERAL, "Failed to convert %s structure to xml string", kind.item_tag);
        return text;
    }
    if (root == kind.list_tag) {
        kit::record<List> list(kind.list_ops, kind.list_tag);
        if (!list.valid()) {
            kit::fail(session, "no memory for a wireless record");
            return std::nullopt;
        }
        if (list.decode(source, session) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to %s structure", kind.list_tag);
            return std::nullopt;
        }
        if (list_secrets(kind, session, *list.get(), direction) != 0) return std::nullopt;
        std::optional<std::string> text = list.encode();
        if (!text) kit::error(session, kit::ERR_GENERAL, "Failed to convert %s structure to xml string", kind.list_tag);
        return text;
    }
    kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to %s structure", kind.item_tag);
    return std::nullopt;
}

// An added or updated item, or a whole list written at the list or added
// at its parent, stored with its secrets enciphered.
template <typename Item, typename List>
int items_write(const item_list<Item, List> &kind, int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return kit::fail(session, "pointer is null");
    std::optional<std::string> text = canonical(kind, session, kit::root_name(*xml), std::string(*xml), kit::ENCIPHER);
    if (!text) return -1;
    if (!kit::fragment_replace(xml, *text)) return kit::fail(session, "no memory for a wireless fragment");
    return 0;
}

// What the XPath selects, each item or list answered with its secrets in
// clear; nothing when it selects anything else (a field of an item is not
// an item) or a conversion fails.
template <typename Item, typename List>
char *items_read(const item_list<Item, List> &kind, int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) return nullptr;
    std::string answer;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node == nullptr || node->type != XML_ELEMENT_NODE) return nullptr;
        const std::string root = reinterpret_cast<const char *>(node->name);
        if (root != kind.item_tag && root != kind.list_tag) return nullptr;
        std::optional<std::string> text = canonical(kind, session, root, node, kit::DECIPHER);
        if (!text) return nullptr;
        answer += *text;
    }
    return kit::answer(answer);
}

// The elements an XPath selects that are items or lists of the row; false
// when it selects anything else.
bool selected_items(const char *xpath, const char *item_tag, const char *list_tag, std::vector<xmlNodePtr> &items) {
    kit::selection nodes(kit::document(), xpath);
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node == nullptr || node->type != XML_ELEMENT_NODE) return false;
        if (xmlStrEqual(node->name, BAD_CAST item_tag)) {
            items.push_back(node);
        } else if (xmlStrEqual(node->name, BAD_CAST list_tag)) {
            for (xmlNodePtr child = node->children; child != nullptr; child = child->next)
                if (child->type == XML_ELEMENT_NODE && xmlStrEqual(child->name, BAD_CAST item_tag))
                    items.push_back(child);
        } else {
            return false;
        }
    }
    return true;
}

// ---- Access points ---------------------------------------------------------------------

int ap_add_cb(int session, char **xml) { return items_write(kAccessPoints, session, xml); }
int ap_update_cb(int session, const char *, char **xml) { return items_write(kAccessPoints, session, xml); }
char *ap_get_cb(int session, const char *xpath) { return items_read(kAccessPoints, session, xpath); }

void list_unlink(mgmt_list &list, mgmt_list_node *node) {
    (node->prev ? node->prev->next : list.head) = node->next;
    (node->next ? node->next->prev : list.tail) = node->prev;
    --list.count;
}

// Every radio of the deleted access points leaves every policy domain that
// lists it; each domain that changed is written back.
int ap_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return kit::fail(session, "pointer is null");
    std::vector<xmlNodePtr> aps;
    if (!selected_items(xpath, "ap", "ap-list", aps))
        return kit::fail(session, "Only whole access points can be deleted.");
    std::unordered_set<std::string> serials;
    for (xmlNodePtr ap : aps) serials.insert(svc::child_text(ap, "serial"));
    // No policy domains: nothing names the access points.
    if (serials.empty() || !kit::exists(session, std::string(kDomainList))) return 0;

    auto domains =
        kit::read_records<Policy_Domain_Type>(kit::xpath(kDomains), KIT_BINDING(policy_domain), "policy-domain", session);
    if (!domains) return kit::fail(session, "Failed to convert xml string to policy-domain structure");
    for (auto &domain : *domains) {
        Policy_Domain_Type &record = *domain->get();
        if (!(record.presence & POLICY_DOMAIN_TYPE_HAS_AP_LIST)) continue;
        mgmt_list &entries = record.ap_list._elemList;
        int removed = 0;
        for (mgmt_list_node *node = entries.head; node != nullptr;) {
            mgmt_list_node *next = node->next;
            const auto *entry = static_cast<const Policy_Domain_Type_ap_list_ap *>(node->data);
            if (entry != nullptr && serials.count(kit::text_of(entry->ap_serial)) != 0) {
                list_unlink(entries, node);
                ++removed;
            }
            node = next;
        }
        if (removed == 0) continue;
        const std::string ssid = kit::text_of(record.ssid_name);
        std::optional<std::string> text = domain->encode();
        if (!text) return kit::fail(session, "Failed to convert policy-domain structure to xml string");
        if (kit::update(session, kit::xpath(kDomainBySsid, ssid), *text) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to update the policy domain of SSID %s",
                       kit::message_text(ssid, 32).c_str());
            return -1;
        }
    }
    return 0;
}

// ---- SSIDs -----------------------------------------------------------------------------

int ssid_add_cb(int session, char **xml) { return items_write(kSsids, session, xml); }
int ssid_update_cb(int session, const char *, char **xml) { return items_write(kSsids, session, xml); }
char *ssid_get_cb(int session, const char *xpath) { return items_read(kSsids, session, xpath); }

// The policy domains of the deleted SSIDs go with them.
int ssid_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return kit::fail(session, "pointer is null");
    std::vector<xmlNodePtr> ssids;
    if (!selected_items(xpath, "ssid", "ssid-list", ssids))
        return kit::fail(session, "Only whole SSIDs can be deleted.");
    std::unordered_set<std::string> names;
    for (xmlNodePtr ssid : ssids) names.insert(svc::child_text(ssid, "name"));
    for (const std::string &name : names) {
        kit::built_xpath domain = kit::xpath(kDomainBySsid, name);
        if (!domain) return kit::fail(session, "Failed to build the XPath of a policy domain");
        if (!kit::exists(session, domain)) continue;
        if (kit::remove(session, domain) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to delete the policy domain of SSID %s",
                       kit::message_text(name, 32).c_str());
            return -1;
        }
    }
    return 0;
}

// ---- Policy domains --------------------------------------------------------------------

char *policy_domain_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> stored = kit::get_direct(session, std::string(xpath));
    return stored ? kit::answer(*stored) : nullptr;
}

// ---- Global settings -------------------------------------------------------------------

int policy_add(int session) {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), kPolicyName, kPolicyService) != 0)
        return kit::fail(session, "Failed to allocate the policy Quorvane Gateway Wireless Controller");
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    policy->settings.apply_one_to_one_nat_rules = kFalse;
    policy->settings.apply_dnat_global = kFalse;
    if (!kit::set_copy(policy->settings.dnat_src_ip, "") ||
        policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Trusted") != 0 ||
        policy_member_list_add(&policy->abs_from_alias_member_list, "Any-Optional") != 0 ||
        policy_member_list_add(&policy->abs_to_alias_member_list, "Kelbryn") != 0)
        return kit::fail(session, "Failed to allocate the policy Quorvane Gateway Wireless Controller");
    std::optional<std::string> text = policy.encode();
    if (!text) return kit::fail(session, "Failed to convert policy:Quorvane Gateway Wireless Controller to xml string");
    if (kit::add(session, kPolicyList, *text, -1) != 0)
        return kit::fail(session, "Failed to add the policy Quorvane Gateway Wireless Controller");
    return 0;
}

// The built-in policy follows the switch: added when it goes on (unless a
// policy of that name exists), removed when it goes off (when still there).
int policy_follow(int session, bool switched_on) {
    std::optional<std::string> stored = svc::stored_text(std::string(kStoredSwitch));
    const bool stored_on = stored && *stored != "0";
    if (switched_on == stored_on) return 0;
    kit::built_xpath policy = kit::xpath(kPolicyByName, kPolicyName);
    const bool present = kit::exists(session, policy);
    if (switched_on) return present ? 0 : policy_add(session);
    if (!present) return 0;
    if (kit::remove(session, policy) != 0)
        return kit::fail(session, "Failed to delete the policy Quorvane Gateway Wireless Controller");
    return 0;
}

int global_settings_write(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return kit::fail(session, "pointer is null");
    kit::record<Gwc_Global_Settings> settings(KIT_BINDING(gwc_global_settings), "global-settings");
    if (!settings.valid()) return kit::fail(session, "no memory for a wireless record");
    if (kit::root_name(*xml) != "global-settings" || settings.decode(std::string(*xml), session) != 0)
        return kit::fail(session, "Failed to convert xml string to global-settings structure");
    if (int rc = policy_follow(session, settings->gwc_enabled != 0); rc != 0) return rc;
    if (int rc = settings_secrets(session, *settings.get(), kit::ENCIPHER); rc != 0) return rc;
    std::optional<std::string> text = settings.encode();
    if (!text) return kit::fail(session, "Failed to convert global-settings structure to xml string");
    if (!kit::fragment_replace(xml, *text)) return kit::fail(session, "no memory for a wireless fragment");
    return 0;
}

// Settings added whole (at the controller, or with the controller at the
// profile) carry the same switch and secret as updated ones.
int global_settings_add_cb(int session, char **xml) { return global_settings_write(session, xml); }
int global_settings_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr) return kit::fail(session, "pointer is null");
    return global_settings_write(session, xml);
}

// Only the settings element itself is answered (a field of it is not the
// settings), with the passphrase in clear.
char *global_settings_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) return nullptr;
    std::string answer;
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        if (node == nullptr || node->type != XML_ELEMENT_NODE || !xmlStrEqual(node->name, BAD_CAST "global-settings"))
            return nullptr;
        kit::record<Gwc_Global_Settings> settings(KIT_BINDING(gwc_global_settings), "global-settings");
        if (!settings.valid() || settings.decode(node, session) != 0) {
            kit::fail(session, "Failed to convert xml string to global-settings structure");
            return nullptr;
        }
        if (settings_secrets(session, *settings.get(), kit::DECIPHER) != 0) return nullptr;
        std::optional<std::string> text = settings.encode();
        if (!text) {
            kit::fail(session, "Failed to convert global-settings structure to xml string");
            return nullptr;
        }
        answer += *text;
    }
    return kit::answer(answer);
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(gwc_global_settings_hooks,
             kit::register_hook({"/profile/gateway-wireless-controller/global-settings", hooks::global_settings_add_cb,
                                 hooks::global_settings_get_cb, nullptr, hooks::global_settings_update_cb}))
KIT_REGISTER(gwc_ssid_hooks, kit::register_hook({"/profile/gateway-wireless-controller/ssid-list", hooks::ssid_add_cb,
                                                 hooks::ssid_get_cb, hooks::ssid_delete_cb, hooks::ssid_update_cb}))
KIT_REGISTER(gwc_ap_hooks, kit::register_hook({"/profile/gateway-wireless-controller/ap-list", hooks::ap_add_cb,
                                               hooks::ap_get_cb, hooks::ap_delete_cb, hooks::ap_update_cb}))
KIT_REGISTER(gwc_policy_domain_hooks,
             kit::register_hook({"/profile/gateway-wireless-controller/policy-domain-list", nullptr,
                                 hooks::policy_domain_get_cb, nullptr, nullptr}))
