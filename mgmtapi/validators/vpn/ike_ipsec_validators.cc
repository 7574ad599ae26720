// The validators of IKE actions, IKE policies (gateway endpoints), IKE
// policy groups (gateways), IPsec actions and abstract branch-office
// tunnels: the objects they name exist, objects still named are not
// deleted, and the settings of a gateway endpoint and a tunnel agree with
// the rest of the configuration.
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_ipsec_action_list.h"
#include "mgmtapi/bindings/ike_action_list.h"
#include "mgmtapi/bindings/ike_policy_group_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/bindings/ipsec_action_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/ref_check.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/vpn/tunnel_checks.h"

namespace {

using namespace validators;

// Records the reason under ERR_GENERAL and yields -1, so a check can refuse in one return
// statement. The text passes through "%s" rather than serving as the format, so a percent sign in
// it is shown as it stands.
int refuse_text(int session, const char *text) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    return -1;
}

// The array reference lets the compiler deduce the row count, so a row added to a kExists or
// kInUse table needs no second edit. A plain pointer would not compile here.
template <size_t N>
constexpr int rows_of(const ref_check_row (&)[N]) {
    return static_cast<int>(N);
}

// The root element of a fragment: the request's parsed tree, or the text
// parsed here; nullptr (with the reason) when it does not parse.
xmlNodePtr fragment_root(int session, const char *xml, kit::owned_doc &parsed) {
    if (xml == nullptr) {
        refuse_text(session, "The fragment is missing.");
        return nullptr;
    }
    // The request's own tree is preferred; the text is parsed only when the request has none for
    // it, and then `parsed` owns the document. The returned node lies inside that document, so the
    // caller must keep `parsed` alive for as long as it uses the node.
    xmlNodePtr root = kit::request_fragment(xml);
    if (root == nullptr) {
        parsed = kit::parse(xml);
        root = parsed ? xmlDocGetRootElement(parsed.get()) : nullptr;
    }
    if (root == nullptr) refuse_text(session, "The fragment is not well-formed.");
    return root;
}

// The items a fragment holds: its root, or the items of a whole list.
std::vector<xmlNodePtr> fragment_items(xmlNodePtr root, const char *list, const char *item) {
    std::vector<xmlNodePtr> out;
    // A root of any other name is handed back as the one item, without comparing its name to
    // `item`. Within a list only direct child elements named `item` count, so an empty list gives
    // an empty vector.
    if (!xmlStrEqual(root->name, BAD_CAST list)) {
        out.push_back(root);
        return out;
    }
    for (xmlNodePtr c = root->children; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST item)) out.push_back(c);
    return out;
}

// Decodes every item of a fragment as R (the request's record for a
// single item, else each item from its node, recording why one fails), then
// runs `before` once and `check` on each item in order.
template <typename R, typename Before, typename Check>
int each_item(int session, const kit::binding_ops &ops, const char *list, const char *item, const char *xml,
              Before before, Check check) {
    // `parsed` holds the document and `own` the records decoded here, while `records` merely
    // points at records. All of them therefore have to live until the last check has run.
    kit::owned_doc parsed;
    xmlNodePtr root = fragment_root(session, xml, parsed);
    if (root == nullptr) return -1;
    std::vector<const R *> records;
    std::vector<std::unique_ptr<kit::record<R>>> own;
    // A whole list has no single record to borrow, so it goes straight to decoding. For a single
    // item the request may also have no record, and then the loop below decodes the root itself.
    const R *given = xmlStrEqual(root->name, BAD_CAST list) ? nullptr : kit::request_record<R>(ops, item, xml);
    if (given != nullptr) {
        records.push_back(given);
    } else {
        for (xmlNodePtr node : fragment_items(root, list, item)) {
            // Each record sits behind its own unique_ptr, so when `own` grows only the pointers
            // move and the record addresses already put in `records` stay valid.
            own.push_back(std::make_unique<kit::record<R>>(ops, item));
            if (!own.back()->valid()) return refuse_text(session, "No memory for the decoded fragment.");
            if (own.back()->decode(node, session) != 0) return -1;
            records.push_back(own.back()->get());
        }
    }
    // Decoding is finished for every item by now, so one item that does not decode refuses the
    // fragment before any rule has run. `before` runs even for an empty list, and the first
    // non-zero result is returned unchanged.
    if (int refused = before(); refused != 0) return refused;
    for (const R *r : records)
        if (int refused = check(*r); refused != 0) return refused;
    return 0;
}

// The stored object at a deleted XPath as text, or nothing.
std::optional<std::string> stored_at(int session, const char *xpath) {
    // A null or empty path is answered without a query; the delete branches treat the empty result
    // as an object that is not there.
    if (xpath == nullptr || *xpath == '\0') return std::nullopt;
    return kit::get_direct(session, std::string(xpath));
}

// The values of every node an XPath selects, joined for a message.
std::string joined_values(const kit::built_xpath &xpath) {
    std::string out;
    if (!xpath || kit::document() == nullptr) return out;
    kit::selection nodes(kit::document(), *xpath);
    for (int i = 0; i < nodes.size(); ++i) {
        // Two nodes holding eth1 and eth2 give "eth1, eth2". The joined text is passed through
        // message_text once at the end, so callers put it into a message as it is and test it for
        // emptiness to learn whether anything matched.
        if (!out.empty()) out += ", ";
        out += svc::node_text(nodes[i]);
    }
    return kit::message_text(out);
}

// ---- IKE actions -------------------------------------------------------------------

int ike_action_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    static const ref_check_row kExists[] = {
        {"ras-user-group-name", "/profile/ras-user-group-list/ras-user-group[name={}]", "Ras user group"},
    };
    // The one rule for an action is that the user group it names is stored, so the per-item check
    // has nothing to add. Going through each_item still matters, because it refuses an action that
    // does not decode.
    return each_item<Ike_Action_Type>(
        session, KIT_BINDING(ike_action), "ike-action-list", "ike-action", xml,
        [&] { return ref_check_exists(session, kExists, rows_of(kExists), "ike-action", xml); },
        [](const Ike_Action_Type &) { return 0; });
}

// ---- IKE policies ------------------------------------------------------------------

// One of the 33 dotted netmasks, as written.
bool dotted_netmask(const std::string &text) {
    for (int prefix = 0; prefix <= 32; ++prefix) {
        const uint32_t mask = prefix == 0 ? 0u : 0xffffffffu << (32 - prefix);
        const std::string dotted = std::to_string(mask >> 24) + "." + std::to_string((mask >> 16) & 255) + "." +
                                   std::to_string((mask >> 8) & 255) + "." + std::to_string(mask & 255);
        if (dotted == text) return true;
    }
    return false;
}

// The comparisons are exact: the first helper has to answer 1 and the second 0, and any other
// result counts as not unicast.
bool unicast_ipv4(const std::string &text) {
    return kit::ipv4_is_not_loopback(text.c_str()) == 1 && kit::ipv4_is_multicast(text.c_str()) == 0;
}

// The interfaces that hold the address as a primary or secondary address.
std::string interfaces_holding(const std::string &address) {
    // From the matching item, /../../ climbs over if-item-list to the interface whose name is
    // wanted. The query for secondary addresses runs only when this one finds nothing.
    std::string names = joined_values(
        kit::xpath("/profile/interface-list/interface/if-item-list/item[.//ip={}]/../../name/text()", address));
    if (names.empty())
        names = joined_values(kit::xpath(
            "/profile/interface-list/interface/if-item-list/item[.//secondary-ip-list/.//ip={}]/../../name/text()", address));
    return names;
}

// Refuses with message 589 when a monitor probe is stored for an interface of the policy's name.
// virtual_if_check calls it where the virtual interface has no peer address: when an address is
// missing, and when the remote value is a netmask.
int probe_rule(int session, const std::string &name) {
    if (kit::exists(session, kit::xpath("/profile/system-parameters/monitord/probe-list/probe[if-name={}]", name))) {
        const std::string shown = kit::message_text(name);
        kit::catalogue(session, 589, {shown, shown});
        return -1;
    }
    return 0;
}

// Tests the form of both addresses before making any query about them, then looks for clashes with
// interfaces and with the virtual interfaces of other policies. The first fault is recorded and
// ends the check.
int virtual_if_check(int session, const Ike_Policy_Type &policy) {
    const Virtual_If_Type &vif = policy.virtual_if;
    const std::string name = kit::text_of(policy.name);
    const std::string local = kit::text_of(vif.local_ip), remote = kit::text_of(vif.remote_ip);
    const std::string device = kit::text_of(vif.if_dev_name);
    // The two addresses count only as a pair: with either one empty there is nothing to compare,
    // and the probe rule alone decides.
    if (local.empty() || remote.empty()) return probe_rule(session, name);
    if (!unicast_ipv4(local)) {
        kit::catalogue(session, 541, {"local IP address"});
        return -1;
    }
    const bool netmask = dotted_netmask(remote);
    if (!netmask && !unicast_ipv4(remote)) {
        kit::catalogue(session, 541, {"peer IP address or netmask"});
        return -1;
    }
    // The local address must be free on the interfaces whichever meaning the remote value has, so
    // this test stands before the two cases part.
    if (std::string users = interfaces_holding(local); !users.empty()) {
        kit::catalogue(session, 420, {users});
        return -1;
    }
    if (netmask) {
        std::string users = joined_values(kit::xpath(
            "/profile/ike-policy-list/ike-policy/virtual-if[if-dev-name!={} and local-ip={} and remote-ip={}]/../name/text()",
            device, local, remote));
        if (!users.empty()) {
            kit::catalogue(session, 420, {users});
            return -1;
        }
        return probe_rule(session, name);
    }
    std::string users = joined_values(kit::xpath(
        "/profile/ike-policy-list/ike-policy/virtual-if[if-dev-name!={} and local-ip={}]/../name/text()", device, remote));
    if (users.empty())
        users = joined_values(kit::xpath(
            "/profile/ike-policy-list/ike-policy/virtual-if[if-dev-name!={} and remote-ip={}]/../name/text()", device, remote));
    if (!users.empty()) {
        kit::catalogue(session, 419, {users});
        return -1;
    }
    // A peer has to be a remote machine, so its address must not be held by an interface of this
    // device. The message number differs from the one for a local address in use, so the two cases
    // can be told apart.
    if (std::string holders = interfaces_holding(remote); !holders.empty()) {
        kit::catalogue(session, 421, {holders});
        return -1;
    }
    return 0;
}

int ike_policy_check(int session, const Ike_Policy_Type &policy);

// The reference checks run in opposite directions. For a delete, the stored object's name is
// looked for in the objects that may refer to it; for an add or update, the names inside the
// fragment are looked for among the stored objects.
int ike_policy_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) {
        std::optional<std::string> stored = stored_at(session, xpath);
        if (!stored) {
            kit::error(session, kit::ERR_VALUE, "Ike policy doesn't exist.");
            return 0;
        }
        // A policy can be referred to directly by an IPsec action or as a member of a policy
        // group, so both places are searched. A new kind of object that names a policy needs a row
        // here.
        static const ref_check_row kInUse[] = {
            {"name", "/profile/ipsec-action-list/ipsec-action[ike-policy={}]", "Ike policy"},
            {"name", "/profile/ike-policy-group-list/ike-policy-group/member-list/member[ike-policy={}]", "Ike policy"},
        };
        // The rows need the object's `name`, so the text searched is the stored object read at the
        // deleted path and not the request's fragment.
        return ref_check_in_use(session, kInUse, rows_of(kInUse), "ike-policy", stored->c_str());
    }
    static const ref_check_row kExists[] = {
        {"ike-action", "/profile/ike-action-list/ike-action[name={}]", "Ike action"},
    };
    return each_item<Ike_Policy_Type>(
        session, KIT_BINDING(ike_policy), "ike-policy-list", "ike-policy", xml,
        [&] { return ref_check_exists(session, kExists, rows_of(kExists), "ike-policy", xml); },
        [&](const Ike_Policy_Type &policy) { return ike_policy_check(session, policy); });
}

// The first broken rule ends the check. An empty local interface passes the existence test and is
// refused only near the end, so faults in the peer address or the virtual interface are reported
// before it.
int ike_policy_check(int session, const Ike_Policy_Type &one) {
    const Ike_Policy_Type *policy = &one;
    // "Any-External" is the system's own binding of its built-in gateways to
    // every external interface, no interface of that name.
    const std::string local_if = kit::text_of(policy->local_cert.local_if);
    if (!local_if.empty() && local_if != "Any" && local_if != "Any-External" &&
        !kit::object_exists(session, kit::xpath("/profile/interface-list/interface[name={}]", local_if))) {
        // The name is cleaned for display only here; the query above used it as given. The failure
        // is recorded both as plain text and as catalogue message 100.
        const std::string shown = kit::message_text(local_if);
        kit::error(session, kit::ERR_VALUE, "%s '%s' does not exist", "interface", shown.c_str());
        kit::catalogue(session, 100, {"interface", shown});
        return -1;
    }
    // The peer address is compared with the local identity as text, so only an identical spelling
    // is caught. A missing peer is left out first, since an empty peer would otherwise equal an
    // empty identity and be refused.
    if (kit::has_text(policy->peer_addr) &&
        std::strcmp(kit::text_of(policy->peer_addr), kit::text_of(policy->local_cert.local_id_data)) == 0) {
        kit::catalogue(session, 403);
        return -1;
    }
    const bool has_vif = policy->presence & IKE_POLICY_TYPE_HAS_VIRTUAL_IF;
    if (has_vif && virtual_if_check(session, *policy) != 0) return -1;
    // Optional fields are read only after their presence bit is tested. When vif_proto is 2 and an
    // IPv6 VPN route is stored under this policy's name, addr_family has to be present and equal
    // to 2; an absent family is refused just like another value. The route query runs only once
    // the protocol has matched.
    if (has_vif && (policy->virtual_if.presence & VIRTUAL_IF_TYPE_HAS_VIF_PROTO) && policy->virtual_if.vif_proto == 2 &&
        kit::exists(session, kit::xpath("/profile/vpn-route/vpn-route6-entry[ike-policy-group={}]",
                                        kit::text_of(policy->name))) &&
        !((policy->presence & IKE_POLICY_TYPE_HAS_ADDR_FAMILY) && policy->addr_family == 2))
        return kit::refuse(session, 546,
                           "Cloud or third-party Remote Endpoint Type does not support IPv6 VPN routes when the gateway "
                           "address family is set to IPv4.");
    if (!kit::has_text(policy->local_cert.local_if)) return refuse_text(session, "The IKE policy names no local interface.");
    return drop_in_wireless_check(session, kit::text_of(policy->local_cert.local_if));
}

// ---- IKE policy groups -------------------------------------------------------------

int ike_policy_group_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) {
        std::optional<std::string> stored = stored_at(session, xpath);
        if (!stored) {
            kit::error(session, kit::ERR_VALUE, "Ike policy group doesn't exist.");
            return 0;
        }
        // The first row finds IPsec actions that use the group. The second treats the group's name
        // as an interface name in SD-WAN actions and passes over the action called "Global", so an
        // entry there does not count as a use.
        static const ref_check_row kInUse[] = {
            {"name", "/profile/ipsec-action-list/ipsec-action[ike-policy-group={}]", "Ike policy group"},
            {"name", "/profile/sdwan-action-list/sdwan-action[name!=\"Global\"]/if-list[if-name={}]", "SD-Wan action"},
        };
        return ref_check_in_use(session, kInUse, rows_of(kInUse), "ike-policy-group", stored->c_str());
    }
    static const ref_check_row kExists[] = {
        {"ike-policy", "/profile/ike-policy-list/ike-policy[name={}]", "Ike policy"},
    };
    return each_item<Ike_Policy_Group_Type>(
        session, KIT_BINDING(ike_policy_group), "ike-policy-group-list", "ike-policy-group", xml,
        [&] { return ref_check_exists(session, kExists, rows_of(kExists), "ike-policy-group", xml); },
        [](const Ike_Policy_Group_Type &) { return 0; });
}

// ---- IPsec actions -----------------------------------------------------------------

int proposal_types_check(int session, const Ipsec_Action_Type &action);

int ipsec_action_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    // Each row pairs an element name in the fragment with the list its text is looked up in.
    // local-addr and remote-addr need separate rows although both lead to the address groups.
    static const ref_check_row kExists[] = {
        {"ike-policy", "/profile/ike-policy-list/ike-policy[name={}]", "Ike policy"},
        {"ike-policy-group", "/profile/ike-policy-group-list/ike-policy-group[name={}]", "Ike policy group"},
        {"member", "/profile/ipsec-proposal-list/ipsec-proposal[name={}]", "Ipsec proposal"},
        {"local-addr", "/profile/address-group-list/address-group[name={}]", "Address"},
        {"remote-addr", "/profile/address-group-list/address-group[name={}]", "Address"},
        {"nat", "/profile/nat-list/nat[name={}]", "Nat"},
    };
    // The reference check runs first, so a proposal that is not stored is reported as missing, and
    // not by the later check as one whose type cannot be read.
    return each_item<Ipsec_Action_Type>(
        session, KIT_BINDING(ipsec_action), "ipsec-action-list", "ipsec-action", xml,
        [&] { return ref_check_exists(session, kExists, rows_of(kExists), "ipsec-action", xml); },
        [&](const Ipsec_Action_Type &action) { return proposal_types_check(session, action); });
}

// The proposals of an IPsec action are all of one type.
int proposal_types_check(int session, const Ipsec_Action_Type &one) {
    const Ipsec_Action_Type *action = &one;
    long previous = 0;
    // Comparing each type with the one before is enough to prove them all equal: types 1, 1, 2
    // pass twice and stop at the third with message 44. `previous` is 0 until a first type has
    // been read. At most eight entries are looked at, the same bound as in proposals_of, and an
    // empty list passes.
    for (uint32_t i = 0; i < action->ipsec_proposal._elemList.n && i < 8; ++i) {
        const char *member = kit::text_of(action->ipsec_proposal._elemList.elem[i]);
        std::optional<int> type =
            svc::number_of(stored_item_text("/profile/ipsec-proposal-list", "ipsec-proposal", member, "type"));
        // A type that cannot be read is refused and not skipped, because skipping it could let a
        // mixed set of proposals through.
        if (!type) {
            kit::error(session, kit::ERR_VALUE, "The type of IPsec proposal '%s' cannot be read.",
                       kit::message_text(member).c_str());
            return -1;
        }
        if (previous != 0 && previous != *type) {
            kit::catalogue(session, 44);
            return -1;
        }
        previous = *type;
    }
    return 0;
}

// ---- Abstract branch-office tunnels ------------------------------------------------

// The UTF-8 characters of a text.
size_t utf8_length(const char *text) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the two bytes C3 A9
    // count as one. The limit on tunnel names is thus in characters, not bytes.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p != 0; ++p)
        if ((*p & 0xC0) != 0x80) ++n;
    return n;
}

std::vector<std::string> proposals_of(const Ipsec_Action_Type &action) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < action.ipsec_proposal._elemList.n && i < 8; ++i)
        out.push_back(kit::text_of(action.ipsec_proposal._elemList.elem[i]));
    return out;
}

// The tunnel that already uses a GRE endpoint address, other than `name`
// (and the tunnel an update replaces).
std::optional<std::string> gre_address_user(const char *pattern, const std::string &address, const std::string &name,
                                            const std::string &replaced) {
    kit::built_xpath at = kit::xpath(pattern, address);
    if (!at || kit::document() == nullptr) return std::nullopt;
    // Several stored tunnels may match, so the loop steps past the tunnel's own entries and goes
    // on looking. When an update renames T1 to T2 and keeps the address, the stored node still
    // says T1; it differs from `name` but equals `replaced`, and so is no conflict.
    kit::selection nodes(kit::document(), *at);
    for (int i = 0; i < nodes.size(); ++i) {
        const std::string user = svc::node_text(nodes[i]);
        if (user != name && user != replaced) return user;
    }
    return std::nullopt;
}

// Whether the stored concrete action `name` is one of the gateway's.
bool concrete_action_of(int session, const std::string &name, const std::string &gateway) {
    // The lookup has three outcomes. No value at all means falling back to a query over the
    // configuration, a value holding a null node gives false, and a real node has its direct
    // children searched for the gateway's name.
    std::optional<xmlNodePtr> action = stored_item("/profile/ipsec-action-list", "ipsec-action", name);
    if (!action)
        return kit::exists(session, kit::xpath("/profile/ipsec-action-list/ipsec-action[name={} and ike-policy-group={}]",
                                               name, gateway));
    for (xmlNodePtr c = *action != nullptr ? (*action)->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && c->ns == nullptr && xmlStrEqual(c->name, BAD_CAST "ike-policy-group") &&
            svc::node_text(c) == gateway)
            return true;
    return false;
}

// Follows the names from the tunnel to its gateway policy, on to that policy's IKE action and its
// nat-t-enabled value. A link that is missing along the way compares unequal to "1" and counts as
// NAT traversal off. Two tests can set `fails`, and the refusal is made once below; otherwise the
// multicast settings have the last word.
int nat_traversal_rule(int session, const Abs_Ipsec_Action_Type &t, const std::vector<std::string> &proposals) {
    const std::string gateway = kit::text_of(t.ike_policy), name = kit::text_of(t.name);
    std::optional<std::string> action = stored_item_text("/profile/ike-policy-list", "ike-policy", gateway, "ike-action");
    bool fails = false;
    bool nat_t = action && stored_item_text("/profile/ike-action-list", "ike-action", *action,
                                            "nat-t-config/nat-t-enabled") == std::optional<std::string>("1");
    if (nat_t) {
        for (const std::string &p : proposals)
            if (stored_item_text("/profile/ipsec-proposal-list", "ipsec-proposal", p, "type") ==
                std::optional<std::string>("2")) {
                kit::catalogue(session, 47, {kit::message_text(gateway)});
                fails = true;
                break;
            }
    }
    // The gateway's action has NAT traversal on (read above through the
    // name index, not by comparing with every action's name).
    if (!fails && !proposals.empty() && nat_t && concrete_action_of(session, name, gateway)) {
        // Builds one condition that selects all the proposals, in the form "name=A or name=B".
        // Each name is first turned into an XPath literal, because a quote inside a raw name would
        // change the query; a name with no literal form is refused.
        std::string names;
        for (const std::string &p : proposals) {
            std::optional<std::string> literal = kit::xpath_literal(p);
            if (!literal) return refuse_text(session, "A proposal name cannot be used in a query.");
            names += (names.empty() ? "name=" : " or name=") + *literal;
        }
        const std::string base = "/profile/ipsec-proposal-list/ipsec-proposal[" + names + "]";
        // The square brackets filter the selected proposals further: this fails when at least one
        // is of type 2 and none is of another type.
        fails = kit::exists(session, base + "[type = 2]") && !kit::exists(session, base + "[type != 2]");
    }
    if (fails)
        return kit::refuse(session, 42,
                           "NAT Traversal configured in the gateway cannotsupport the AH encapsulation.configured in the "
                           "phase2 proposal(s).");
    return check_tunnel_multicast_settings(session, &t);
}

int tunnel_rules(int session, const Abs_Ipsec_Action_Type &t, const std::string &replaced) {
    // This check applies to every tunnel, including one without an abs-tunnel part; the rules
    // after the next line need that part and are skipped when it is absent.
    if (check_managed_gateway_use(session, kit::text_of(t.ike_policy)) != 0) return -1;
    if (!(t.presence & ABS_IPSEC_ACTION_TYPE_HAS_ABS_TUNNEL)) return 0;
    const bool use_vif = (t.presence & ABS_IPSEC_ACTION_TYPE_HAS_USE_VIF) && t.use_vif != 0;
    const std::vector<Abs_Local_Remote_Pair_Type *> pairs =
        kit::items<Abs_Local_Remote_Pair_Type>(t.local_remote_pair_list._elemList);
    // A tunnel over a virtual interface may come without address pairs, but any other tunnel needs
    // at least one.
    if (!use_vif && pairs.empty()) {
        kit::catalogue(session, 38);
        return -1;
    }
    if (!kit::has_text(t.name)) {
        kit::catalogue(session, 1, {"abs-ipsec no name"});
        return -1;
    }
    // A name of 58 characters passes and one of 59 is refused. The message is given the number 58,
    // so the bound and that text have to change together.
    if (utf8_length(kit::text_of(t.name)) >= 59) {
        kit::catalogue(session, 94, {"58"});
        return -1;
    }
    const std::string name = kit::text_of(t.name);
    const bool plan = (t.presence & ABS_IPSEC_ACTION_TYPE_HAS_ABS_MULTICAST) &&
                      (t.abs_multicast.presence & ABS_IPSEC_ACTION_TYPE_ABS_MULTICAST_HAS_TUNNEL_PLAN_ENTRY);
    if (plan) {
        const std::string entry = kit::text_of(t.abs_multicast.tunnel_plan_entry.gre_tun_entry_ip);
        const std::string exit = kit::text_of(t.abs_multicast.tunnel_plan_entry.gre_tun_exit_ip);
        // Two empty addresses are equal as well, so the test for an empty entry keeps a plan
        // without addresses from being refused here.
        if (!entry.empty() && entry == exit) {
            kit::catalogue(session, 40);
            return -1;
        }
        static const char *const kEntry =
            "/profile/abs-ipsec-action-list/abs-ipsec-action/abs-multicast/tunnel-plan-entry[gre-tun-entry-ip={}]/../../"
            "name/text()";
        static const char *const kExit =
            "/profile/abs-ipsec-action-list/abs-ipsec-action/abs-multicast/tunnel-plan-entry[gre-tun-exit-ip={}]/../../"
            "name/text()";
        // Each address is compared with the stored addresses of the same role, entry with entry
        // and exit with exit. An empty address is skipped, as there is nothing to look up.
        for (const auto &[address, pattern] : {std::pair<const std::string *, const char *>{&entry, kEntry},
                                               std::pair<const std::string *, const char *>{&exit, kExit}}) {
            if (address->empty()) continue;
            if (std::optional<std::string> user = gre_address_user(pattern, *address, name, replaced)) {
                kit::catalogue(session, 79, {kit::message_text(*user)});
                return -1;
            }
        }
        // The GRE entry address must not equal a pair's local address, nor the exit address its
        // remote one. Only pairs whose two sides both have type 0 are compared, and the comparison
        // is of text.
        for (const Abs_Local_Remote_Pair_Type *p : pairs)
            if (p->local_addr.type == 0 && p->remote_addr.type == 0 &&
                (entry == kit::text_of(p->local_addr.value) || exit == kit::text_of(p->remote_addr.value))) {
                kit::catalogue(session, 39);
                return -1;
            }
    }
    if (check_tunnel_route_duplicates(session, &t.local_remote_pair_list, &t,
                                      replaced.empty() ? nullptr : replaced.c_str()) != 0)
        return -1;
    const std::vector<std::string> proposals = proposals_of(t.abs_tunnel);
    // insert reports false for a name it already holds, so the proposals P1, P2, P1 stop at the
    // third.
    std::unordered_set<std::string> seen;
    for (const std::string &p : proposals)
        if (!seen.insert(p).second) {
            const std::string shown = kit::message_text(p);
            kit::error(session, kit::ERR_VALUE, "Duplicated object %s exists", shown.c_str());
            kit::catalogue(session, 306, {shown, kit::message_text(kit::text_of(t.abs_tunnel.name))});
            return -1;
        }
    return nat_traversal_rule(session, t, proposals);
}

int abs_ipsec_action_list_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml) {
    const int kind = kit::operation(session);
    if (kind == kit::OP_DELETE) {
        if (check_abs_ipsec_action_nat_use(session, xpath, step, scratch, xml) != 0) return -1;
        return check_abs_ipsec_action_delete(session, xpath, step, scratch, xml);
    }
    static const ref_check_row kExists[] = {
        {"ike-policy", "/profile/ike-policy-group-list/ike-policy-group[name={}]", "bovpn-gateway"},
        {"ipsec-action", "/profile/ipsec-action-list/ipsec-action[name={}]", "Ipsec action"},
        {"nat-action", "/profile/nat-list/nat[name={}]", "Nat"},
    };
    // The stored tunnel an update replaces is no other tunnel.
    std::string replaced;
    // The path of an update may select something other than a tunnel, so a name is taken only from
    // an abs-ipsec-action node. Otherwise `replaced` stays empty and the later checks have no
    // replaced tunnel to leave out.
    if (kind == kit::OP_UPDATE && xpath != nullptr)
        if (xmlNodePtr node = kit::first_node(kit::built_xpath(xpath));
            node != nullptr && xmlStrEqual(node->name, BAD_CAST "abs-ipsec-action"))
            replaced = svc::child_text(node, "name");
    bool names_checked = false;
    // The `before` step is empty here because the reference check has to follow the add check of
    // the first tunnel. It is made inside the item check instead, with names_checked holding it to
    // a single run.
    return each_item<Abs_Ipsec_Action_Type>(
        session, KIT_BINDING(abs_ipsec_action), "abs-ipsec-action-list", "abs-ipsec-action", xml, [] { return 0; },
        [&](const Abs_Ipsec_Action_Type &t) {
            const bool use_vif = (t.presence & ABS_IPSEC_ACTION_TYPE_HAS_USE_VIF) && t.use_vif != 0;
            // Only a newly added tunnel that does not use a virtual interface is subject to this
            // check; updates and virtual interface tunnels pass on to the reference check.
            if (kind == kit::OP_ADD && !use_vif && check_abs_ipsec_action_refs(session, kit::text_of(t.name)) != 0)
                return -1;
            // One scan of the fragment tests the names of every tunnel it holds.
            if (!names_checked && ref_check_exists(session, kExists, rows_of(kExists), "abs-ipsec-action", xml) != 0)
                return -1;
            names_checked = true;
            if (tunnel_rules(session, t, replaced) != 0) return -1;
            if (check_tunnel_address_family_of(session, &t) != 0) return -1;
            // Non-zero means the key length check is switched on. It comes last, so its result
            // becomes the result for the tunnel.
            if (key_length_check_enabled(session) != 0) return check_tunnel_aes_key_length_of(session, &t);
            return 0;
        });
}

}  // namespace

// The list name registered here is the same one the validator passes to each_item where it uses
// that helper. They have to stay equal, or the root of a whole list would be taken for a single
// item.
KIT_REGISTER(ike_action_validator, kit::register_validator("ike-action-list", ike_action_list_validate))
KIT_REGISTER(ike_policy_validator, kit::register_validator("ike-policy-list", ike_policy_list_validate))
KIT_REGISTER(ike_policy_group_validator, kit::register_validator("ike-policy-group-list", ike_policy_group_list_validate))
KIT_REGISTER(ipsec_action_validator, kit::register_validator("ipsec-action-list", ipsec_action_list_validate))
KIT_REGISTER(abs_ipsec_action_validator, kit::register_validator("abs-ipsec-action-list", abs_ipsec_action_list_validate))
