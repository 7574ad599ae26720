// A whole configuration given at "/profile": document-wide rules run over
// the candidate, the first refusal winning. While they run the candidate is
// what validators read; records decoded here live on the kit's scoped heap.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/network/interface_item_checks.h"
#include "mgmtapi/validators/profile_import_guard.h"
#include "mgmtapi/validators/system/gateway_interface.h"
#include "mgmtapi/validators/system/version_checks.h"
#include "mgmtapi/validators/system/web_certificate.h"
#include "mgmtapi/validators/vpn/tunnel_checks.h"
#include "mgmtapi/validators/wireless/radio_validators.h"

namespace validators {

namespace {

// Catalogue numbers for the refusals below. MSG_UNREADABLE serves two rules: an address group
// member of unknown kind and a missing global application action.
enum {
    MSG_UNREADABLE = 61, MSG_SERVER_NOT_CONFIGURED = 92, MSG_TWO_EXTERNAL_IPV4 = 208,
    MSG_PAIR_WITHOUT_GROUP = 300, MSG_PPTP_SERVER = 301, MSG_PAIR_REPEATED = 302, MSG_PROPOSAL_REPEATED = 306,
    MSG_INCOMPATIBLE = 350, MSG_NO_WIRELESS = 454, MSG_TWO_MANAGERS = 511, MSG_NO_IP_DOMAIN = 560,
    MSG_SAME_SERVERS = 563, MSG_KEY_LENGTH = 595
};

// The longest form of an address group a tunnel pairs.
constexpr size_t kFormMax = 255;

// libxml2 keeps names as unsigned characters, hence the cast before strcmp.
const char *name_of(xmlNodePtr node) { return reinterpret_cast<const char *>(node->name); }

// Returns the first direct child element of that name. A null node gives null, so lookups can be
// nested without testing each step.
xmlNodePtr child(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(name_of(c), name) == 0) return c;
    return nullptr;
}

// Keeps document order, which matters where the last group member or the first two server
// addresses are picked. A null node gives an empty list.
std::vector<xmlNodePtr> children(xmlNodePtr node, const char *name) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(name_of(c), name) == 0) out.push_back(c);
    return out;
}

// An absent child gives nullopt while a present one gives its text, even if empty, so callers can
// tell the two apart.
std::optional<std::string> child_text(xmlNodePtr node, const char *name) {
    xmlNodePtr c = child(node, name);
    if (c == nullptr) return std::nullopt;
    return svc::node_text(c);
}

// A child's flag is set: present and a whole number other than 0.
bool flag_set(xmlNodePtr node, const char *name) {
    long long value = 0;
    std::optional<std::string> text = child_text(node, name);
    return text && svc::whole_number(*text, &value) && value != 0;
}

// With a path ending in text(), an element that is present but empty has no text node to select
// and so counts as absent.
std::optional<std::string> first_text(xmlDocPtr doc, const char *xpath) {
    kit::selection nodes(doc, xpath);
    if (nodes.empty()) return std::nullopt;
    return svc::node_text(nodes[0]);
}


// ---- 1. release version

int static_binds_carry_devices(int session, xmlDocPtr doc) {
    // If either enclosing element is missing, the nested lookups yield an empty list and the check
    // passes.
    for (xmlNodePtr entry : children(child(child(xmlDocGetRootElement(doc), "system-parameters"), "static-bind-ip-list"),
                                     "static-bind-ip"))
        if (std::optional<std::string> device = child_text(entry, "if-dev-name"); !device || device->empty()) {
            // The report looks up the release by itself and returns nothing, so the failure status
            // is set here.
            config_version_incompatible_report(session);
            return -1;
        }
    return 0;
}

// Checks the release named by the configuration against the device first; from 11.7.0 on it also
// requires device names on interfaces and on static address bindings.
int release_rule(int session, xmlDocPtr doc) {
    std::optional<std::string> version = first_text(doc, "/profile/for-version/text()");
    if (!version) {
        kit::error(session, kit::ERR_VALUE, "Fail to get for-version.");
        return -1;
    }
    if (version_consistency_check(session, version->c_str()) != 0) return -1;
    // A release such as 11.6.4 compares below 11.7.0 and ends the rule here, with the device name
    // checks left out.
    if (compare_versions(version->c_str(), "11.7.0") < 0) return 0;
    // In XPath a != test against a node set is true when some node differs, so an interface
    // without any item matches none of these conditions and is not selected.
    kit::selection nodes(doc,
                         "/profile/interface-list/interface[if-item-list/item/item-type!=11   and "
                         "if-item-list/item/item-type!=4 and if-item-list/item/item-type!=8 and "
                         "if-item-list/item/item-type!=10 and if-item-list/item/item-type!=5]");
    // At least one interface must be selected; an empty result is refused, not taken as nothing to
    // check.
    if (nodes.empty()) {
        kit::error(session, kit::ERR_VALUE, "Fail to get interface list.");
        return -1;
    }
    for (int i = 0; i < nodes.size(); ++i) {
        // A new record for each interface keeps fields of one decode from reaching the next.
        kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
        // An invalid record is given status -1 without being decoded, so both kinds of failure
        // leave through the same branch.
        int status = interface.valid() ? interface.decode(nodes[i], session) : -1;
        if (status != 0) {
            kit::error(session, kit::ERR_VALUE, "Fail to convert xml to c structure.");
            return status;
        }
        if (interface_dev_names_check(session, interface.get()) != 0) return -1;
    }
    return static_binds_carry_devices(session, doc);
}

// ---- 2. references between objects: the shared whole-document check
// (its table of names and references, one walk over the document).

int final_references(int session) { return ref_objects_check_all(session, kit::document()) != 0 ? -1 : 0; }

// Objects the write leaves out are judged first as their deletes would be
// (an object still in use says so); what names them is then judged on the
// configuration the call leaves.
int references_rule(int session, xmlDocPtr doc) {
    // When the kit accepts the postponed check, this rule passes for now and final_references
    // gives the verdict later on kit::document(). Otherwise the check runs at once on the
    // candidate.
    if (kit::call_leaves_objects_out() && kit::check_at_call_end(final_references)) return 0;
    return ref_objects_check_all(session, doc) != 0 ? -1 : 0;
}

// ---- 4, 5. wireless radios and intrusion detection

int section_rule(int session, xmlDocPtr doc, const char *xpath, const char *step,
                 int (*validate)(int, const char *, const char *, char *, const char *)) {
    // Runs the validator of a single section as part of the whole document. A configuration
    // without the section passes, since there is nothing to judge.
    kit::selection nodes(doc, xpath);
    if (nodes.empty()) return 0;
    // Section validators take text, not nodes, so the first matching node is turned into text,
    // which must stay alive until the validator returns.
    std::optional<std::string> text = kit::node_text(nodes[0]->doc, nodes[0]);
    if (!text) {
        kit::error(session, kit::ERR_NOMEM, "Out of memory: the configuration could not be validated");
        return -1;
    }
    // Fills the writable buffer argument of the validator signature; its content is not read after
    // the call.
    char scratch[64] = {0};
    return validate(session, xpath, step, scratch, text->c_str());
}

// ---- 6. interfaces

// 0 when one item is an enabled external item running IPv4 and IPv6.
bool has_external_ipv4_item(const Interface_Type &interface) {
    // The presence bit is tested before the list is touched, because an optional field means
    // something only when its bit is set.
    if (!(interface.presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)) return false;
    for (auto *item : kit::items<const If_Item_List_Type_item>(interface.if_item_list._elemList)) {
        // The tag says which union member is filled in, so it must be tested before c.u is read.
        // Kinds other than the three below do not count.
        const If_Item_Choice_Type &c = item->choice;
        if (c.tag == IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF) {
            const Physical_If_Type &p = c.u.physical_if;
            if ((p.presence & PHYSICAL_IF_TYPE_HAS_ENABLED) && p.enabled == 1 && p.if_property == 2 &&
                (p.presence & PHYSICAL_IF_TYPE_HAS_IP_NODE_TYPE) && p.ip_node_type == 1)
                return true;
        } else if (c.tag == IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF) {
            const Vlan_If_Type &v = c.u.vlan_if;
            if (v.vif_property == 2 && (v.presence & VLAN_IF_TYPE_HAS_IP_NODE_TYPE) && v.ip_node_type == 1) return true;
        } else if (c.tag == IF_ITEM_CHOICE_TYPE_TAG_LA_IF) {
            const La_If_Type &l = c.u.la_if;
            if ((l.presence & LA_IF_TYPE_HAS_ENABLED) && l.enabled == 1 && l.if_property == 2 &&
                (l.presence & LA_IF_TYPE_HAS_IP_NODE_TYPE) && l.ip_node_type == 1)
                return true;
        }
    }
    return false;
}

// Decodes the interface list once and runs three checks over it: wireless interfaces on a platform
// without them, more than one external interface, and link bandwidth.
int interfaces_rule(int session, xmlDocPtr doc) {
    kit::selection lists(doc, "/profile/interface-list");
    if (lists.empty()) return kit::fail(session, "The configuration has no interface-list.");
    kit::record<Interface_List_Type> list(KIT_BINDING(interface_list), "interface-list");
    if (!list.valid()) return kit::fail(session, "The interface list cannot be decoded: out of memory.");
    // A decoding failure passes its own status on unchanged, not a fixed -1.
    if (int status = list.decode(lists[0], session); status != 0) return status;
    // These pointers lead into the decoded list, so they are good only while the record above is
    // in scope.
    std::vector<const Interface_Type *> interfaces = kit::items<const Interface_Type>(list->_elemList);
    const char *platform = kit::platform_text(session);
    // The wireless check needs a known platform name, which its message quotes, and a platform
    // query that answers 0.
    if (platform != nullptr && kit::platform_query_int(20, nullptr) == 0) {
        // All enabled wireless items are counted before refusing, because the message carries the
        // total.
        int wireless = 0;
        for (const Interface_Type *interface : interfaces)
            if (interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST)
                for (auto *item : kit::items<const If_Item_List_Type_item>(interface->if_item_list._elemList))
                    if (item->item_type == 7 && item->choice.tag == IF_ITEM_CHOICE_TYPE_TAG_WIRELESS_IF &&
                        item->choice.u.wireless_if.enable)
                        ++wireless;
        if (wireless > 0) {
            kit::catalogue(session, MSG_NO_WIRELESS, {wireless, kit::message_text(platform)});
            return -1;
        }
    }
    // Counts interfaces, not items: one interface with two matching items adds 1. The increment
    // sits behind the && and so runs only for a match, and the second match refuses.
    int external = 0;
    for (const Interface_Type *interface : interfaces)
        if (has_external_ipv4_item(*interface) && ++external == 2) {
            kit::catalogue(session, MSG_TWO_EXTERNAL_IPV4);
            return -1;
        }
    // The bandwidth check is also left out when the platform is unknown; its first nonzero result
    // is returned as it is.
    if (platform != nullptr)
        for (const Interface_Type *interface : interfaces)
            if (int refused = interface_list_feature_validation_max_link_bandwidth_with_linkspeed(session, interface))
                return refused;
    return 0;
}

// ---- 7. branch-office tunnels

long integer(const std::optional<std::string> &text) {
    // Base 0 lets strtol read a prefix, so "0x10" gives 16 and "010" gives 8. Absent or
    // non-numeric text gives 0.
    return text ? std::strtol(text->c_str(), nullptr, 0) : 0;
}

// The IPv4 child wins whenever it is present, even if empty; the IPv6 child is read only when the
// first is absent, and with neither the result is an empty string.
std::string either(xmlNodePtr member, const char *v4, const char *v6) {
    if (std::optional<std::string> text = child_text(member, v4)) return *text;
    return child_text(member, v6).value_or("");
}

// The text an address group's last member stands for; false for a member
// of a kind that has none.
bool member_form(xmlNodePtr member, std::string &form) {
    // A member without a type reads as 0, which matches no case and is reported as an unknown
    // kind.
    switch (integer(child_text(member, "type"))) {
    case 1:
    case 5: form = either(member, "host-ip-addr", "host-ip6-addr"); return true;
    case 2:
        form = either(member, "ip-network-addr", "ip6-network-addr") + "/" +
               std::to_string(integer(child_text(member, "ip-mask")));
        return true;
    case 6: form = either(member, "ip-network-addr", "ip6-network-addr"); return true;
    case 3:
    case 7:
        form = either(member, "start-ip-addr", "start-ip6-addr") + "-" + either(member, "end-ip-addr", "end-ip6-addr");
        return true;
    case 4: form = child_text(member, "addr-group-name").value_or(""); return true;
    case 8: form = child_text(member, "domain").value_or(""); return true;
    case 9:
        form = child_text(member, "wildcard-ip-addr").value_or("") + "/" +
               child_text(member, "wildcard-ip-mask").value_or("");
        return true;
    case 10: form = child_text(member, "dynamic-addrs").value_or(""); return true;
    case 11: {
        std::optional<std::string> url = child_text(child(member, "custom-dynamic-addrs"), "server-url");
        // A missing or empty URL is replaced by a fixed text, so this kind does not give an empty
        // form.
        form = url && !url->empty() ? *url : "cda:";
        return true;
    }
    default: return false;
    }
}

// Maps each group name to the text of its last member, which tunnels_rule then uses to compare
// pairs by what they stand for instead of by group name.
int group_forms(int session, xmlDocPtr doc, std::unordered_map<std::string, std::string> &forms) {
    kit::selection groups(doc, "/profile/address-group-list/address-group");
    for (int i = 0; i < groups.size(); ++i) {
        std::optional<std::string> name = child_text(groups[i], "name");
        if (!name) return kit::fail(session, "An address group of the configuration has no name.");
        std::vector<xmlNodePtr> members = children(child(groups[i], "addr-group-member"), "member");
        // A group without members gets no entry, so a tunnel that pairs it is refused later as not
        // referencing a valid group. Skipping it also makes back() below legal.
        if (members.empty()) continue;
        std::string form;
        if (!member_form(members.back(), form))
            return kit::refuse(session, MSG_UNREADABLE, "The member kind of address group %s is unknown.",
                               {kit::message_text(*name)});
        // If a name occurs twice, the later group replaces the earlier one.
        forms[*name] = std::move(form);
    }
    return 0;
}

// Resolves both ends of every pair in a named tunnel through the group forms, then refuses
// repeated pairs and repeated proposals.
int tunnels_rule(int session, xmlDocPtr doc) {
    std::unordered_map<std::string, std::string> forms;
    if (int refused = group_forms(session, doc, forms)) return refused;
    // Declared outside the loop, so a pair repeated in a different tunnel is found as well as one
    // repeated within the same tunnel.
    std::unordered_set<std::string> pairs_seen;
    kit::selection tunnels(doc, "/profile/ipsec-action-list/ipsec-action");
    for (int i = 0; i < tunnels.size(); ++i) {
        std::optional<std::string> tunnel = child_text(tunnels[i], "name");
        // A tunnel without a name is passed over entirely, its proposals included.
        if (!tunnel) continue;
        const std::string shown_tunnel = kit::message_text(*tunnel);
        if (xmlNodePtr pairs = child(tunnels[i], "local-remote-pair-list"))
            for (xmlNodePtr pair : children(pairs, "local-remote-pair")) {
                std::optional<std::string> local = child_text(pair, "local-addr"),
                                           remote = child_text(pair, "remote-addr");
                // An absent address is mapped to end(), so a missing name and an unknown one meet
                // in the same refusal. Past that test both iterators can be dereferenced.
                auto local_form = local ? forms.find(*local) : forms.end();
                auto remote_form = remote ? forms.find(*remote) : forms.end();
                if (local_form == forms.end() || remote_form == forms.end())
                    return kit::refuse(
                        session, MSG_PAIR_WITHOUT_GROUP,
                        "In the VPN settings, the local-remote-address-pair:%s does not reference a valid address-group.",
                        {kit::message_text(local.value_or("") + "-" + remote.value_or(""))});
                // Only the forms a tunnel pairs are bounded; a group no tunnel
                // uses may stand for a longer text (a feed's URL).
                for (const auto *form : {&local_form->second, &remote_form->second})
                    if (form->size() > kFormMax)
                        return kit::element_too_long(session, "address-group member", form->size(),
                                                     static_cast<int>(kFormMax));
                const std::string text = local_form->second + "-" + remote_form->second;
                // The pair from any address to any address may occur as often as wanted; any other
                // text must be new to the set.
                if (!pairs_seen.insert(text).second && text != "0.0.0.0/0-0.0.0.0/0") {
                    kit::error(session, kit::ERR_VALUE,
                               "There are duplicated local-remote-address-pair:%s in bovpn-tunnel :%s",
                               kit::message_text(text).c_str(), shown_tunnel.c_str());
                    // The catalogue entry takes the two ends separately, while the error text
                    // above shows them joined, so the two reports are made one by one.
                    kit::catalogue(session, MSG_PAIR_REPEATED,
                                   {kit::message_text(local_form->second), kit::message_text(remote_form->second),
                                    shown_tunnel});
                    return -1;
                }
            }
        // Starts empty for each tunnel: different tunnels may share a proposal, but one tunnel may
        // not list it twice.
        std::unordered_set<std::string> proposals;
        for (xmlNodePtr member : children(child(tunnels[i], "ipsec-proposal"), "member")) {
            std::string proposal = svc::node_text(member);
            if (!proposals.insert(proposal).second)
                return kit::refuse(session, MSG_PROPOSAL_REPEATED, "Duplicated proposal object %s in bovpn-tunnel %s.",
                                   {kit::message_text(proposal), shown_tunnel});
        }
    }
    return 0;
}

// ---- 8. IKE policy interfaces

int ike_policies_rule(int session, xmlDocPtr doc) {
    // Remembers interface names already handled, so an interface shared by several policies is
    // checked and reported once.
    std::unordered_set<std::string> checked;
    kit::selection policies(doc, "/profile/ike-policy-list/ike-policy");
    for (int i = 0; i < policies.size(); ++i) {
        xmlNodePtr cert = child(policies[i], "local-cert");
        std::optional<std::string> interface = child_text(cert, "local-if");
        // Policies that name no interface, or whose local-modem flag is set, have nothing to check
        // here.
        if (!interface || interface->empty() || flag_set(cert, "local-modem")) continue;
        if (!checked.insert(*interface).second) continue;
        // Tells the check whether the policy lacks a virtual-if element; its mere presence
        // decides, not its content.
        const int external = child(policies[i], "virtual-if") == nullptr ? 1 : 0;
        if (gateway_interface_check(session, interface->c_str(), doc, external) != 0) return -1;
    }
    return 0;
}

// ---- 9. PPTP authentication server

int pptp_rule(int session, xmlDocPtr doc) {
    // PPTP counts as off when the element is absent, empty or exactly "0"; the rule then ends
    // without looking at the user group.
    std::optional<std::string> enabled = first_text(doc, "/profile/system-parameters/pptp/pptp-enabled/text()");
    if (!enabled || *enabled == "0") return 0;
    std::optional<std::string> domain =
        first_text(doc, "/profile/ras-user-group-list/ras-user-group[name='PPTP-Users']/auth-domain/text()");
    if (!domain) return 0;
    // The comparison is exact, so "Radius" as spelled in the message would not pass; the stored
    // name has to be "RADIUS".
    if (*domain != "RADIUS" && *domain != "Kelbryn-DB")
        return kit::refuse(session, MSG_PPTP_SERVER, "You can only use Kelbryn-DB or Radius as authentication server");
    // The name is put in through the kit's placeholder, not by joining strings, because it comes
    // from the configuration.
    kit::built_xpath path = kit::xpath("/profile/auth-domain-list/auth-domain[name={}]", *domain);
    kit::selection found(doc, path ? *path : std::string());
    const std::string shown = kit::message_text(*domain);
    if (found.empty())
        return kit::refuse(session, MSG_SERVER_NOT_CONFIGURED, "Authentication server %s is not configured", {shown});
    // Only a domain of type 1 has its radius entries examined; for other types it is enough that
    // the domain exists.
    if (integer(child_text(found[0], "type")) != 1) return 0;
    // One enabled radius entry is sufficient. With none, the refusal is the same as for a domain
    // that does not exist.
    for (xmlNodePtr server : children(found[0], "radius"))
        if (child(server, "enabled") != nullptr && flag_set(server, "enabled")) return 0;
    return kit::refuse(session, MSG_SERVER_NOT_CONFIGURED, "Authentication server %s is not configured", {shown});
}

// ---- 10. global application action

int application_action_rule(int session, xmlDocPtr doc) {
    std::optional<std::string> version = first_text(doc, "/profile/for-version/text()");
    int major = 0, minor = 0, patch = 0;
    // A release that does not start with three dotted numbers ends the rule without a refusal.
    if (!version || std::sscanf(version->c_str(), "%d.%d.%d", &major, &minor, &patch) != 3) return 0;
    // Applies from 11.4 on: 11.3.9 stops here, while 11.4.0 and 12.0.0 go on to need the action.
    if (!((major == 11 && minor > 3) || major > 11)) return 0;
    kit::selection actions(doc, "/profile/app-action-list/app-action/name");
    // The name is matched without regard to case, so "GLOBAL" is as good as "Global".
    for (int i = 0; i < actions.size(); ++i)
        if (strcasecmp(svc::node_text(actions[i]).c_str(), "Global") == 0) return 0;
    kit::catalogue(session, MSG_UNREADABLE);
    kit::error(session, kit::ERR_GENERAL, "The configuration file is invalid, missing application action object\n");
    // Returns 1 where other rules return -1; profile_validate treats any nonzero value as a
    // refusal and passes it on.
    return 1;
}

// ---- 11. exclusive management servers

int management_rule(int session, xmlDocPtr doc) {
    // Both flags are tested within one document, which catches a configuration that switches on
    // both managers together.
    if (kit::selection(doc, "/profile/system-parameters[dvcp-client/enabled = 1 and dxcp-client/enabled = 1]").empty())
        return 0;
    kit::error(session, kit::ERR_VALUE, "%s",
               "The device cannot be managed by a Management Server and an instance of Arventis Command at the same "
               "time.");
    kit::catalogue(session, MSG_TWO_MANAGERS);
    return -1;
}

// ---- 12. SSL VPN server addresses

int sslvpn_rule(int session, xmlDocPtr doc) {
    kit::selection found(doc, "/profile/sslvpn-list/sslvpn[name='SSL-VPN']");
    // The addresses matter only when the SSL-VPN entry exists and is enabled.
    if (found.empty() || !flag_set(found[0], "enable")) return 0;
    xmlNodePtr list = child(child(found[0], "gateway"), "ip-domain-list");
    // An absent list passes, but a list that is present with no ip-domain in it is refused below.
    if (list == nullptr) return 0;
    std::vector<xmlNodePtr> domains = children(list, "ip-domain");
    if (domains.empty()) return kit::refuse(session, MSG_NO_IP_DOMAIN, "Kelbryn IP domain is missing");
    // Only the first two entries are compared, as text; a single entry has no backup to clash
    // with.
    if (domains.size() >= 2 && svc::node_text(domains[0]) == svc::node_text(domains[1]))
        return kit::refuse(session, MSG_SAME_SERVERS, "The primary and backup server IP addresses are the same.");
    return 0;
}

// ---- 13. AES key lengths of the two phases

int key_length_rule(int session, xmlDocPtr doc) {
    // Compares the key lengths of the two phases for each tunnel, and only where
    // key_length_check_enabled says the check applies.
    if (key_length_check_enabled(session) == 0) return 0;
    kit::selection tunnels(doc, "/profile/ipsec-action-list/ipsec-action");
    for (int i = 0; i < tunnels.size(); ++i) {
        const std::string tunnel = child_text(tunnels[i], "name").value_or("");
        xmlNodePtr proposals = child(tunnels[i], "ipsec-proposal");
        // The two tunnels named here are exempt, and a tunnel without proposals has no Phase 2
        // length to compare.
        if (tunnel == "QV IKEv2 MVPN" || tunnel == "L2TP-IPSec" || proposals == nullptr) continue;
        int length = 0;
        for (xmlNodePtr member : children(proposals, "member")) {
            if (ipsec_proposal_key_length(session, svc::node_text(member).c_str(), &length, doc) != 0) return -1;
            // Once a length of 32 is reached, the remaining proposals need not be read.
            if (length >= 32) break;
        }
        // Phase 1 is looked up only for a Phase 2 length above 16.
        if (length <= 16) continue;
        // A tunnel counts as mobile when an abs-muvpn entry bears the same name; this decides how
        // the Phase 1 name is built.
        kit::built_xpath muvpn = kit::xpath("/profile/abs-muvpn-list/abs-muvpn[name={}]", tunnel);
        const bool mobile = muvpn && !kit::selection(doc, *muvpn).empty();
        // ike-policy is preferred and ike-policy-group is the fallback; the result is used only
        // for tunnels that are not mobile.
        std::string gateway = child_text(tunnels[i], "ike-policy").value_or(child_text(tunnels[i], "ike-policy-group").value_or(""));
        // The Phase 1 action is found by name: a mobile tunnel "Staff" leads to "Staff_mu", and a
        // tunnel whose ike-policy is "gw1" leads to "gw1_bo". With length 32, a member of either
        // algorithm with key length 16 or 24 is selected and causes the refusal.
        kit::built_xpath phase1 = kit::xpath(
            "/profile/ike-action-list/ike-action[name={}]/ike-transform/member[(encryp-algm=7 or encryp-algm=20) and "
            "(encryp-key-len<{})]",
            (mobile ? tunnel : gateway) + (mobile ? "_mu" : "_bo"), length);
        if (phase1 && !kit::selection(doc, *phase1).empty())
            return kit::refuse(session, MSG_KEY_LENGTH,
                               "When both Phase 1 and Phase 2 are configured as AES encryption, the key length of Phase 1 "
                               "must be no shorter than the key length of Phase 2 (%d)",
                               {length});
    }
    return 0;
}

int web_certificate_rule(int session, xmlDocPtr doc) {
    // The certificate check takes the root element, so this wrapper gives it the signature the
    // rule table needs.
    return web_certificate_check(session, xmlDocGetRootElement(doc));
}
int wireless_radio_rule(int session, xmlDocPtr doc) {
    return section_rule(session, doc, "/profile/system-parameters/wireless-radio", "wireless-radio",
                        wireless_radio_validate);
}
int widsd_rule(int session, xmlDocPtr doc) {
    return section_rule(session, doc, "/profile/system-parameters/widsd", "widsd", widsd_validate);
}

// Obtains the candidate document, registers it and runs the rule table over it. Null arguments are
// refused; a delete, or a path other than "/profile", passes without any rule.
int profile_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return kit::fail(session, "A whole configuration needs its XPath and text.");
    if (std::strcmp(xpath, "/profile") != 0 || kit::operation(session) == kit::OP_DELETE) return 0;
    // Declared before the candidate scope on purpose: locals are destroyed in reverse order, so
    // the registration ends before the document is freed.
    kit::owned_doc parsed;
    xmlDocPtr candidate = nullptr;
    // If the kit already holds a tree for this text it is used as it is and parsed stays empty;
    // only a tree parsed here is owned here.
    if (xmlNodePtr root = kit::request_fragment(xml)) {
        candidate = root->doc;
    } else {
        parsed = kit::parse(xml);
        candidate = parsed.get();
    }
    if (candidate == nullptr) return kit::fail(session, "The whole configuration is not well-formed.");
    // A section added at "/profile" is no whole configuration.
    if (std::strcmp(name_of(xmlDocGetRootElement(candidate)), "profile") != 0) return 0;
    // Has to stay in scope until the last rule returns, because the rules call checks that read
    // through the session and not through the document pointer.
    kit::candidate_scope registered(session, candidate);
    if (!registered.registered()) return 0;
    // Array order is run order, and it decides which error is reported when several rules would
    // refuse. A new rule needs the same signature and must return 0 to pass.
    static int (*const rules[])(int, xmlDocPtr) = {
        profile_import_guard, release_rule,  references_rule,         web_certificate_rule, wireless_radio_rule,
        widsd_rule,           interfaces_rule, tunnels_rule,          ike_policies_rule,    pptp_rule,
        application_action_rule, management_rule, sslvpn_rule,       key_length_rule,
    };
    // Stops at the first nonzero result and returns that value itself, so decoding statuses reach
    // the caller.
    for (auto rule : rules)
        if (int refused = rule(session, candidate); refused != 0) return refused;
    return 0;
}

}  // namespace

}  // namespace validators

KIT_REGISTER(profile_row, kit::register_validator("profile", validators::profile_validate))
