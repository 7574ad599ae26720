// The abstract-policy delete and update: the stored record goes with every
// object made for it (policy entries, NAT rule, aliases and the groups they
// derived, alarms, built-in companions nothing needs any more); an update
// is that delete followed by the add of the new version, which takes the
// old one's place in both lists through the session's remembered positions.
// Objects are found by name, never by a scan of their list per policy.
#include <libxml/xpathInternals.h>

#include <cstring>
#include <memory>
#include <unordered_set>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/alarm_items.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/policy/abs_policy_model.h"
#include "mgmtapi/objects/policy/group_users.h"
#include "mgmtapi/objects/policy/proxy_users.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/services/stored_nodes.h"
#include "mgmtapi/services/text_reads.h"

namespace objects {

namespace {

const char *const kItemTag = "abs-policy";
const char *const kPacPolicy = "QV-PAC-File-Download";
const char *const kDynamicNat = "Dynamic-NAT";
const int kDerivedProperty = 16, kManagedProperty = 128;

bool plain_delete(int session) { return kit::operation(session) == kit::OP_DELETE; }

using svc::child_text;

// The stored property of the first node an XPath selects (0 when absent);
// nullopt when it selects none.
std::optional<int> stored_property(const kit::built_xpath &xpath) {
    if (!xpath || kit::document() == nullptr) return std::nullopt;
    kit::selection nodes(kit::document(), *xpath);
    if (nodes.empty()) return std::nullopt;
    std::string property = child_text(nodes[0], "property");
    return property.empty() ? 0 : std::atoi(property.c_str());
}

// Whether a child element `name` of `node` holds the number, compared as
// the XPath engine compares it.
bool has_number_child(xmlNodePtr node, const char *name, double number) {
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next)
        if (kit::plain_element(c, name) && xmlXPathStringEvalNumber(BAD_CAST svc::node_text(c).c_str()) == number)
            return true;
    return false;
}

// The first node an XPath selects; nullptr for none or an XPath not built.
xmlNodePtr first_selected(const kit::built_xpath &xpath) {
    if (!xpath || kit::document() == nullptr) return nullptr;
    kit::selection nodes(kit::document(), *xpath);
    return nodes.empty() ? nullptr : nodes[0];
}

// "`entries`/alarm/text()" read from the nodes: the texts of the alarm
// elements of every entry selected, in document order.
std::string alarm_texts(const kit::selection &nodes) {
    std::string texts;
    for (int i = 0; i < nodes.size(); ++i)
        for (xmlNodePtr alarm = nodes[i]->children; alarm != nullptr; alarm = alarm->next) {
            if (!kit::plain_element(alarm, "alarm")) continue;
            for (xmlNodePtr text = alarm->children; text != nullptr; text = text->next)
                if ((text->type == XML_TEXT_NODE || text->type == XML_CDATA_SECTION_NODE) && text->content != nullptr)
                    texts += reinterpret_cast<const char *>(text->content);
        }
    return texts;
}

// The place an add gives back to an element: its position among its
// element siblings, -1 (append) for the last one.
int position_of(xmlNodePtr node) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) return -1;
    for (xmlNodePtr n = node->next; n != nullptr; n = n->next)
        if (n->type == XML_ELEMENT_NODE) return kit::element_position(node);
    return -1;
}

bool removable_property(int property) { return property == 0 || property == 1 || property == kDerivedProperty; }

int derived_auth_group_delete(int session, const std::string &name) {
    kit::built_xpath xpath = kit::xpath("/profile/auth-group-list/auth-group[name={}]", name);
    std::optional<int> property = stored_property(xpath);
    if (!property) return -1;
    return removable_property(*property) ? kit::remove(session, xpath) : 0;
}

bool address_group_nat_used(int session, const std::string &name) {
    return kit::exists(session,
                       kit::xpath("/profile/nat-list/nat/nat-item/member[ext-addr-name={} or addr-name={}]", name, name));
}

// Whether an object still names the group once the policy's alias is gone
// (nested and conversion deletes skip the validator's in-use test), NAT
// rules included: by the rows of the group's in-use table, from the names
// their places give (kept in step apart from the whole reverse-reference
// index, which a step's writes would keep up for these few questions).
bool address_group_still_named(int session, const std::string &name) {
    const ref_check_table *table = ref_check_table_find("address-group", REF_MUST_NOT_BE_USED);
    if (table == nullptr) return address_group_nat_used(session, name);
    return stored_rows_name(session, *table, name);
}

// A group of property 128, or one a NAT rule or another object uses, stays.
int derived_address_group_delete(int session, const std::string &name) {
    kit::built_xpath xpath = kit::xpath("/profile/address-group-list/address-group[name={}]", name);
    std::optional<int> property = stored_property(xpath);
    if (!property) return -1;
    if (!removable_property(*property) || address_group_still_named(session, name)) return 0;
    return kit::remove(session, xpath);
}

struct tuple_member {
    std::string user, address;
};

// Removes the aliases made for the policy, then the auth groups (mobile-VPN
// sources of a plain delete) and address groups their members name; groups
// that stay referenced are left. -1 when an alias cannot be removed.
int policy_alias_delete(int session, const mgmt_list &aliases, bool muvpn) {
    const bool plain = plain_delete(session);
    for (const mgmt_list_node *node = aliases.head; node != nullptr; node = node->next) {
        const char *alias = text_of(*static_cast<const mgmt_text *>(node->data));
        kit::built_xpath xpath = kit::xpath("/profile/alias-list/alias[name={}]", alias);
        if (!xpath || kit::document() == nullptr) return -1;
        xmlNodePtr found = nullptr;
        {
            kit::selection named(kit::document(), *xpath);
            found = named.empty() ? nullptr : named[0];
            // Another alias of the name stays: the policy's is the first derived one.
            if (named.size() > 1) {
                xpath = kit::xpath("/profile/alias-list/alias[name={} and (property=16 or property=128)][1]", alias);
                if (!xpath) return -1;
                found = first_selected(xpath);
            }
        }
        if (found == nullptr) return 0;
        std::string property_text = child_text(found, "property");
        int property = property_text.empty() ? 0 : std::atoi(property_text.c_str());
        if (property != kDerivedProperty && property != kManagedProperty) continue;
        // alias-member-list/alias-member[type=1], read from the node.
        std::vector<tuple_member> members;
        for (xmlNodePtr list = found->children; list != nullptr; list = list->next) {
            if (!kit::plain_element(list, "alias-member-list")) continue;
            for (xmlNodePtr member = list->children; member != nullptr; member = member->next)
                if (kit::plain_element(member, "alias-member") && has_number_child(member, "type", 1))
                    members.push_back({child_text(member, "user"), child_text(member, "address")});
        }
        if (kit::remove(session, xpath) != 0) return -1;
        for (const tuple_member &member : members) {
            if (muvpn && plain) (void)derived_auth_group_delete(session, member.user);
            (void)derived_address_group_delete(session, member.address);
        }
    }
    return 0;
}

int alarm_delete_if_present(int session, const std::string &name) { return alarm_item_remove(session, 0, name); }

// The PAC-file policy goes once no abstract policy uses an explicit-proxy
// service (the deleted one is already gone).
int pac_policy_delete(int session, const char *proxy) {
    if (!proxy_action_explicit_flag(session, proxy) || explicit_proxy_service_in_use(session)) return 0;
    kit::built_xpath xpath = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kPacPolicy);
    return kit::exists(session, xpath) ? kit::remove(session, xpath) : 0;
}

// Whether an enabled proxy policy still uses an action that needs the
// certificate portal; each action is asked once, in the order of the
// policies, and none is walked while no such policy is stored.
bool cert_portal_still_needed(int session) {
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr || !enabled_proxy_policy_stored()) return false;
    std::unordered_set<std::string> asked;
    for (xmlNodePtr list = root->children; list != nullptr; list = list->next) {
        if (!kit::plain_element(list, "abs-policy-list")) continue;
        for (xmlNodePtr item = list->children; item != nullptr; item = item->next) {
            if (!kit::plain_element(item, kItemTag) || !svc::has_child_value(item, "enabled", "true") ||
                !svc::has_child_value(item, "firewall", "Proxy"))
                continue;
            for (xmlNodePtr settings = item->children; settings != nullptr; settings = settings->next) {
                if (!kit::plain_element(settings, "settings")) continue;
                for (xmlNodePtr proxy = settings->children; proxy != nullptr; proxy = proxy->next) {
                    if (!kit::plain_element(proxy, "proxy")) continue;
                    std::string name = svc::value_of(proxy);
                    if (!asked.insert(name).second) continue;
                    if (proxy_action_needs_cert_portal_by_name(session, name.c_str())) return true;
                }
            }
        }
    }
    return false;
}

int cert_portal_policy_delete(int session, const char *proxy) {
    if (!proxy_action_needs_cert_portal_by_name(session, proxy) || cert_portal_still_needed(session)) return 0;
    kit::built_xpath xpath = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", kCertPortalPolicy);
    if (!kit::exists(session, xpath)) return 0;
    if (!plain_delete(session)) kit::set_policy_position(session, 2, kit::position(session, *xpath));
    return kit::remove(session, xpath);
}

// Deletes one abstract policy and what was made for it; an update names
// the version that follows (`next_name`).
int policy_delete(int session, const std::string &name, const std::string *next_name = nullptr) {
    kit::built_xpath xpath = kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name);
    // Several of one name (stored before names were kept apart): each
    // delete takes the first and what it owns, never the others.
    xmlNodePtr stored = nullptr;
    if (xpath && kit::document() != nullptr) {
        kit::selection found(kit::document(), *xpath);
        if (found.size() > 1) xpath = kit::xpath("/profile/abs-policy-list/abs-policy[name={}][1]", name);
        if (!found.empty() && found[0]->type == XML_ELEMENT_NODE) stored = found[0];
    }
    if (stored == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "failed to get xml string(abs-policy)");
        return -1;
    }
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), kItemTag);
    if (!policy.valid() || policy.decode(stored) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure");
        return -1;
    }
    const bool plain = plain_delete(session);
    // Positions are stored last: the built-in policies deleted on the way
    // run this delete too and would overwrite them.
    const int record_position = plain ? -1 : position_of(stored);
    int entry_position = -1;
    if (kit::remove_direct(session, xpath) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to delete abs-policy(abs-policy)");
        return -1;
    }

    // The policy's own alarm as its entries name it; the first entry's nodes
    // serve its delete below too, nothing being written in between.
    std::string kept_alarm;
    std::unique_ptr<kit::selection> first_entries;
    if ((policy->presence & ABS_POLICY_TYPE_HAS_POLICY_LIST) && policy->policy_list._elemList.head != nullptr)
        if (const char *entry = static_cast<const mgmt_text *>(policy->policy_list._elemList.head->data)->text) {
            kit::built_xpath entries = kit::xpath("/profile/policy-list/policy[name={}]", entry);
            if (entries && kit::document() != nullptr) {
                first_entries = std::make_unique<kit::selection>(kit::document(), *entries);
                kept_alarm = alarm_texts(*first_entries);
            }
        }
    if (policy->presence & ABS_POLICY_TYPE_HAS_POLICY_LIST) {
        for (mgmt_list_node *node = policy->policy_list._elemList.head; node != nullptr; node = node->next) {
            // The first entry's nodes serve its own turn only.
            std::unique_ptr<kit::selection> head_entries = std::move(first_entries);
            const char *entry = static_cast<const mgmt_text *>(node->data)->text;
            if (entry == nullptr) {
                kit::error(session, kit::ERR_GENERAL, "NULL policy name!");
                continue;
            }
            kit::built_xpath entry_xpath = kit::xpath("/profile/policy-list/policy[name={}]", entry);
            // An entry of that name that is not this policy's (another object
            // of the caller's, or a twin's) stays: the policy's entry is the
            // one that names its aliases. The nodes of the name are selected
            // once for both questions, and let go before anything is deleted:
            // a selection's end reads the nodes it holds.
            xmlNodePtr found_entry = nullptr;
            int named_count = 0;
            {
                std::unique_ptr<kit::selection> named = std::move(head_entries);
                if (!named && entry_xpath && kit::document() != nullptr)
                    named = std::make_unique<kit::selection>(kit::document(), *entry_xpath);
                if (named != nullptr && !named->empty()) {
                    found_entry = (*named)[0];
                    named_count = named->size();
                }
            }
            if (found_entry != nullptr && (policy->presence & ABS_POLICY_TYPE_HAS_FROM_ALIAS_LIST) &&
                policy->from_alias_list._elemList.head != nullptr && named_count > 1) {
                const char *alias = text_of(*static_cast<const mgmt_text *>(policy->from_alias_list._elemList.head->data));
                entry_xpath = kit::xpath(
                    "/profile/policy-list/policy[name={} and (from-alias-list/alias={} or to-alias-list/alias={})][1]",
                    entry, alias, alias);
                found_entry = first_selected(entry_xpath);
            }
            if (found_entry == nullptr) {
                kit::error(session, kit::ERR_GENERAL, "Could not find target policy, Xpath: %s",
                           entry_xpath ? entry_xpath->c_str() : "");
                continue;
            }
            if (!plain) entry_position = position_of(found_entry);
            if (kit::remove(session, entry_xpath) != 0) {
                kit::error(session, kit::ERR_GENERAL, "failed to delete policy(abs-policy)");
                return -1;
            }
        }
    }

    const Settings_Type &settings = policy->settings;
    if (settings.apply_dnat_all_traffic == TF_TRUE && (policy->presence & ABS_POLICY_TYPE_HAS_POLICY_NAT)) {
        const std::string nat = text_of(policy->policy_nat);
        kit::built_xpath nat_xpath = kit::xpath("/profile/nat-list/nat[name={}]", nat);
        if (!nat.empty() && nat != kDynamicNat && kit::exists(session, nat_xpath) &&
            kit::remove(session, nat_xpath) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to delete to dynamic-nat(abs-policy)");
            return -1;
        }
    }

    if (policy->presence & ABS_POLICY_TYPE_HAS_FROM_ALIAS_LIST) {
        if (policy->from_alias_list._elemList.count == 0 ||
            policy_alias_delete(session, policy->from_alias_list._elemList,
                policy->presence & ABS_POLICY_TYPE_HAS_MUVPN_GROUP) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to delete from alias(abs-policy)");
            return -1;
        }
    }
    if (policy->presence & ABS_POLICY_TYPE_HAS_TO_ALIAS_LIST) {
        if (policy->to_alias_list._elemList.count == 0 ||
            policy_alias_delete(session, policy->to_alias_list._elemList, false) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to delete to alias(abs-policy)");
            return -1;
        }
    }

    // The connection alarm goes in an update too: the add makes the new
    // version's alarm under the same name, so it is replaced, not doubled.
    if ((settings.presence & SETTINGS_TYPE_HAS_CONNECTION_RATE_ALARM) &&
        text_of(settings.connection_rate_alarm)[0] != '\0' &&
        alarm_delete_if_present(session, text_of(settings.connection_rate_alarm)) != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to delete alarm-action(abs-policy)");
        return -1;
    }
    // The policy's own alarm: an update that keeps the name keeps it for the
    // add to refresh; a renamed policy's goes with the old name. A numbered
    // (cut) name cannot be told from the next owner's, so it goes too and
    // the add makes it afresh.
    const std::string own_alarm = policy_alarm_name(text_of(policy->name), kept_alarm);
    const bool renamed = next_name != nullptr && *next_name != text_of(policy->name);
    const bool numbered = own_alarm != std::string(text_of(policy->name)) + "-py";
    if (plain || renamed || numbered) (void)alarm_delete_if_present(session, own_alarm);

    const char *proxy = text_of(settings.proxy);
    if (proxy[0] != '\0') {
        if (proxy_reference_mark(session, proxy, 1) != 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to update proxy referenced section(abs-policy)");
            return -1;
        }
        if (pac_policy_delete(session, proxy) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to delete proxy automatically configuration policy");
            return -1;
        }
        if (cert_portal_policy_delete(session, proxy) != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to delete certificate portal policy");
            return -1;
        }
    }
    if (!plain) {
        kit::set_policy_position(session, 0, record_position);
        kit::set_policy_position(session, 1, entry_position);
    }
    return 0;
}

// The name of the one abstract policy an XPath selects; false with a reason
// when it selects none, the list, several or something else: one call never
// empties the firewall.
bool selected_policy_name(int session, const char *xpath, std::string &name) {
    if (kit::document() == nullptr) return false;
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) {
        kit::error(session, kit::ERR_GENERAL, "failed to get xml string(abs-policy)");
        return false;
    }
    xmlNodePtr node = nodes[0];
    if (nodes.size() != 1 || node->type != XML_ELEMENT_NODE ||
        std::strcmp(reinterpret_cast<const char *>(node->name), kItemTag) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure");
        return false;
    }
    name = child_text(node, "name");
    return true;
}

}  // namespace

int abs_policy_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) {
        kit::error(session, kit::ERR_XPATH, "none Xpath got");
        return -1;
    }
    // A failure takes back the whole delete, objects already removed too.
    std::string name;
    if (!selected_policy_name(session, xpath, name)) return -1;
    return policy_delete(session, name);
}

int abs_policy_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return -1;
    std::string name;
    if (!selected_policy_name(session, xpath, name)) {
        kit::error(session, kit::ERR_GENERAL, "Failed to remove abs-policy.");
        return -1;
    }
    // A refused add takes back the delete too: the old version and all its
    // objects stay as they were.
    // The name of the next version, from the request's parsed fragment when
    // there is one.
    std::string next_name;
    if (xmlNodePtr root = kit::request_fragment(xml))
        next_name = child_text(root, "name");
    else if (kit::owned_doc next = kit::parse(xml))
        next_name = child_text(xmlDocGetRootElement(next.get()), "name");
    if (policy_delete(session, name, &next_name) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to remove abs-policy.");
        return -1;
    }
    if (abs_policy_add_cb(session, xml) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to add abs-policy.");
        return -1;
    }
    return 0;
}

}  // namespace objects

KIT_REGISTER(abs_policy_delete_row,
             kit::register_object({"/profile/abs-policy-list", nullptr, nullptr, objects::abs_policy_delete_cb,
                                   objects::abs_policy_update_cb, nullptr}))
