// The SSL VPN's listening port against the policies that publish a service
// through a static NAT onto the same appliance address, and the use of an
// authentication server by the mobile VPN with IPsec groups.
#include "mgmtapi/validators/vpn/ssl_client_checks.h"

#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"

namespace {

// The temporary string from this call lives until the end of the full expression, so its c_str()
// can be passed straight to kit::error.
std::string shown(const std::string &text) { return kit::message_text(text); }

// Returns the first child element with that name, or null. A null node gives null as well, which
// lets callers nest calls and test only the last result.
xmlNodePtr child(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

// The enabled abstract policies that name a NAT ("enabled" is "true" and a
// text of "policy-nat" is not empty), in document order: a walk of the
// stored list, with no XPath compiled.
std::vector<xmlNodePtr> enabled_nat_policies() {
    // The collected pointers refer to nodes inside the stored profile tree. The caller does not
    // own them, and they are usable only while that tree stays unchanged.
    std::vector<xmlNodePtr> out;
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return out;
    for (xmlNodePtr list = root->children; list != nullptr; list = list->next) {
        if (!kit::plain_element(list, "abs-policy-list")) continue;
        for (xmlNodePtr policy = list->children; policy != nullptr; policy = policy->next) {
            if (!kit::plain_element(policy, "abs-policy")) continue;
            bool enabled = false, nat = false;
            // The two elements may come in either order, so the scan goes on until both conditions
            // hold or the children run out.
            for (xmlNodePtr c = policy->children; c != nullptr && !(enabled && nat); c = c->next) {
                if (!enabled && kit::plain_element(c, "enabled")) enabled = svc::node_text(c) == "true";
                if (nat || !kit::plain_element(c, "policy-nat")) continue;
                // Only direct text or CDATA children count, and one non-zero first character is
                // enough. A policy-nat holding just a blank therefore counts as named, while an
                // empty element does not.
                for (xmlNodePtr t = c->children; t != nullptr && !nat; t = t->next)
                    nat = (t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) && t->content != nullptr &&
                          t->content[0] != '\0';
            }
            if (enabled && nat) out.push_back(policy);
        }
    }
    return out;
}

// 1 when a member of the static NAT maps one of the appliance addresses, 0
// when none does or the NAT is of another type, -1 when it cannot tell.
int static_nat_maps_address(int session, const std::string &nat_name, const std::string &a1,
                            const std::optional<std::string> &a2) {
    xmlNodePtr nat = kit::first_node(kit::xpath("/profile/nat-list/nat[name={}]", nat_name));
    if (nat == nullptr) return kit::fail(session, "failed to find NAT");
    // A type that is missing or gives no number becomes -1, so it is handled like any other NAT
    // type and yields 0 on the next line.
    const int type = svc::number_of(svc::child_text(nat, "type")).value_or(-1);
    if (type != 1 && type != 7) return 0;
    std::vector<xmlNodePtr> members;
    // Starts at the first member and follows its siblings. The name is tested again because other
    // elements or whitespace text can stand between members.
    for (xmlNodePtr m = child(child(nat, "nat-item"), "member"); m != nullptr; m = m->next)
        if (m->type == XML_ELEMENT_NODE && xmlStrEqual(m->name, BAD_CAST "member")) members.push_back(m);
    if (members.empty()) {
        kit::error(session, kit::ERR_GENERAL, "static NAT '%s' has empty mapping", shown(nat_name).c_str());
        return -1;
    }
    // The queries below always take two addresses. Without a second one the first is repeated, so
    // the extra comparison changes nothing.
    const std::string second = a2.value_or(a1);
    for (xmlNodePtr m : members) {
        if (child(m, "ext-addr-name") == nullptr) continue;
        const std::string ext = svc::child_text(m, "ext-addr-name");
        bool maps;
        // An ordinary external name is looked up as an address group with a matching host address.
        // The name tested here means the address belongs to an interface, so the member's
        // interface is searched instead, both primary and secondary addresses.
        if (ext != "Kelbryn") {
            maps = kit::exists(session, kit::xpath("/profile/address-group-list/address-group[name={}]/addr-group-member/"
                                                   "member[host-ip-addr={} or host-ip-addr={}]",
                                                   ext, a1, second));
        } else {
            const std::string interface = svc::child_text(m, "interface");
            maps = kit::exists(session, kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item/*"
                                                   "[ip={} or ip={} or secondary-ip-list/secondary-ip/ip={} or "
                                                   "secondary-ip-list/secondary-ip/ip={}]",
                                                   interface, a1, second, a1, second));
        }
        // One matching member settles the answer; the remaining members are not looked at.
        if (maps) return 1;
    }
    return 0;
}

// 1 when the service has a member of the protocol whose port or port range
// holds the port, 0 when not, -1 when it cannot tell.
int service_uses_port(int session, const std::string &service_name, int protocol, unsigned port) {
    xmlNodePtr service = kit::first_node(kit::xpath("/profile/service-list/service[name={}]", service_name));
    if (service == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "Service '%s' not found", shown(service_name).c_str());
        return -1;
    }
    // A service without members is an error and not a plain "no", so the caller fails the check.
    if (child(child(service, "service-item"), "member") == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "Service '%s' has empty members", shown(service_name).c_str());
        return -1;
    }
    // Translates the SSL VPN's own protocol setting to the IP protocol number that services store:
    // 1 becomes 17 (UDP) and 2 becomes 6 (TCP). Any other setting matches no service and gives 0.
    const int number = protocol == 1 ? 17 : protocol == 2 ? 6 : -1;
    if (number < 0) return 0;
    // Protocol and port must match within the same member. For protocol 2 and port 443, a member
    // with protocol 6 and a range of 440 to 450 matches, since 440<=443 and 450>=443. Both range
    // ends are inclusive.
    return kit::exists(session, kit::xpath("/profile/service-list/service[name={}]/service-item/member[.//protocol={} and "
                                           "(.//server-port={} or (.//start-server-port<={} and .//end-server-port>={}))]",
                                           service_name, number, port, port, port))
               ? 1
               : 0;
}

int sslvpn_policy_port_conflict_check(int session, const std::string &a1, const std::optional<std::string> &a2,
                                      int protocol, unsigned port) {
    // Zero stands for "not set" in protocol and port, so it is refused before any policy is read.
    if (a1.empty() || protocol == 0 || port == 0)
        return kit::fail(session, "SSL VPN port check: the server address, protocol and port are all needed");
    const std::vector<xmlNodePtr> policies = enabled_nat_policies();
    // This records an informational entry yet returns 0, so a recorded entry alone does not mean
    // that the check failed.
    if (policies.empty()) {
        kit::error(session, kit::ERR_INFO, "%s", "No policies found and no need to further check conflict");
        return 0;
    }
    for (size_t i = 0; i < policies.size(); ++i) {
        const std::string nat = svc::child_text(policies[i], "policy-nat");
        if (nat.empty()) return kit::fail(session, "policy with empty snat");
        // A policy whose NAT or service cannot be read fails the check: the
        // port could not be shown free.
        int maps = static_nat_maps_address(session, nat, a1, a2);
        if (maps < 0) return -1;
        // The NAT is tested before the service, so a policy that maps some other address is
        // skipped without its service being read. A missing service there cannot fail the check.
        if (maps == 0) continue;
        int uses = service_uses_port(session, svc::child_text(policies[i], "service"), protocol, port);
        if (uses < 0) return -1;
        if (uses == 1) return kit::refuse(session, 571, "SSL VPN protocol and port conflict with existing policy");
    }
    return 0;
}

}  // namespace

namespace validators {

int sslvpn_domain_port_check(int session, const Sslvpn_Type *sslvpn) {
    if (sslvpn == nullptr) return kit::fail(session, "SSL VPN port check: no SSL VPN object");
    // A disabled SSL VPN passes before its addresses are examined, so it may be stored without
    // any.
    if (!sslvpn->enable) return 0;
    std::vector<mgmt_text *> domains = kit::items<mgmt_text>(sslvpn->gateway.ip_domain_list._elemList);
    if (domains.empty()) return kit::refuse(session, 560, "Kelbryn IP domain is missing");
    std::optional<std::string> second;
    // Only the first two list entries reach the comparison. With a single entry `second` stays
    // unset, and the NAT lookup then uses the first address twice.
    if (domains.size() > 1) second = kit::text_of(*domains[1]);
    int result = sslvpn_policy_port_conflict_check(session, kit::text_of(*domains[0]), second,
                                                   sslvpn->gateway.protocol, sslvpn->gateway.port);
    // Folds every non-zero result, including whatever the refusal helper returns, into -1.
    return result == 0 ? 0 : -1;
}

int auth_server_muvpn_use_check(int session, const char *server_name) {
    if (server_name == nullptr) return kit::fail(session, "Mobile VPN with IPSec use check: no authentication server");
    // Both conditions apply to the same group. The group with the fixed name is left out, so a
    // server used by that group alone gives 0.
    if (!kit::exists(session, kit::xpath("/profile/ras-user-group-list/ras-user-group[name!={} and auth-domain={}]",
                                         "QV IKEv2 MVPN", server_name)))
        return 0;
    // The refusal is recorded twice, as a catalogue entry with its arguments and as a value error
    // with the full text, before -1 is returned.
    kit::catalogue(session, 116, {kit::message_text(server_name), "Mobile VPN with IPSec"});
    kit::error(session, kit::ERR_VALUE, "Auth-server %s is used by Mobile VPN with IPSec",
               kit::message_text(server_name).c_str());
    return -1;
}

}  // namespace validators
