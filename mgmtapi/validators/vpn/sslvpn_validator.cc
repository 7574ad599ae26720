// The validator of the mobile VPN with SSL: an external interface to serve
// on, enabled and distinct authentication servers, an address pool that
// fits its routed or bridged mode and stays clear of the other mobile VPN
// pools, sound keep-alive timing, the appliance addresses, a hash for the
// non-GCM ciphers, and a listening port no published service takes.
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/addr_items.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/vpn/ssl_client_checks.h"

namespace {

const char *const kPoolLabel = "Mobile VPN with SSL virtual IP address pool";

// Turns a null pointer into an empty string before kit::message_text sees it, so the refusals
// below can pass raw field texts without a test of their own.
std::string shown(const char *text) { return kit::message_text(text ? text : ""); }

// Returns the first child element of that name, or nullptr. A null `node` gives nullptr too, which
// is what lets bridged_pool_check nest two calls without testing the inner result.
xmlNodePtr child(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

// Whether an element at "if-item-list/item/<kind>/<field>" below
// `interface` has a string value that `holds` accepts.
template <typename Holds>
bool item_field(xmlNodePtr interface, const char *kind, const char *field, Holds holds) {
    // The tests are existential: the walk covers every matching list, item and kind element and
    // stops at the first value `holds` accepts. An interface with several items therefore passes
    // as soon as one of them fits.
    for (xmlNodePtr list = interface->children; list != nullptr; list = list->next) {
        if (!kit::plain_element(list, "if-item-list")) continue;
        for (xmlNodePtr item = list->children; item != nullptr; item = item->next) {
            if (!kit::plain_element(item, "item")) continue;
            for (xmlNodePtr k = item->children; k != nullptr; k = k->next) {
                if (!kit::plain_element(k, kind)) continue;
                // With no field name the kind element itself is tested. The modem needs this,
                // because its name is the text of `modem` and not of a child element.
                if (field == nullptr) {
                    if (holds(k)) return true;
                    continue;
                }
                for (xmlNodePtr f = k->children; f != nullptr; f = f->next)
                    if (kit::plain_element(f, field) && holds(f)) return true;
            }
        }
    }
    return false;
}

// An interface with an enabled external physical port, an external VLAN or
// link aggregation, or the modem, is stored. A walk of the stored interfaces:
// the same answer as the XPath test of these fields, with none compiled.
bool external_interface_stored() {
    xmlNodePtr root = kit::profile_root();
    // Without a configuration no interface counts as stored, so sslvpn_check refuses to enable the
    // VPN instead of letting it through.
    if (root == nullptr) return false;
    // `is` builds a predicate that compares the element's value as a number, the way an XPath
    // comparison such as [if-property=2] does. Text that is no number compares unequal.
    auto is = [](double wanted) { return [wanted](xmlNodePtr n) { return svc::xpath_number(n) == wanted; }; };
    auto modem = [](xmlNodePtr n) { return svc::node_text(n) == "modem0"; };
    for (xmlNodePtr list = root->children; list != nullptr; list = list->next) {
        if (!kit::plain_element(list, "interface-list")) continue;
        for (xmlNodePtr interface = list->children; interface != nullptr; interface = interface->next) {
            if (!kit::plain_element(interface, "interface")) continue;
            // A physical port must also be enabled, while VLANs, link aggregations and the modem
            // count by their property or name alone.
            if ((item_field(interface, "physical-if", "if-property", is(2)) &&
                 item_field(interface, "physical-if", "enabled", is(1))) ||
                item_field(interface, "vlan-if", "vif-property", is(2)) ||
                item_field(interface, "la-if", "if-property", is(2)) || item_field(interface, "modem", nullptr, modem))
                return true;
        }
    }
    return false;
}

// The root's children named `name`: none, one, or several (-1 for no
// configuration or another root, where the reads decide).
int sections_stored(const char *name, xmlNodePtr *first) {
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return -1;
    int count = 0;
    // `count++ == 0` stores only the first match while the count goes on. With no match `*first`
    // is left untouched, so callers set it to nullptr beforehand.
    for (xmlNodePtr c = root->children; c != nullptr; c = c->next)
        if (kit::plain_element(c, name) && count++ == 0) *first = c;
    return count;
}

// Whether the other mobile VPNs may hold a pool: false only where no list of
// theirs is stored, so that their reads (which answer nothing then) are not
// made per call.
bool muvpn_pools_may_exist() {
    xmlNodePtr list = nullptr;
    // Only a definite 0 means that there is no pool. Both -1 and a count above one give true, so
    // an unclear state costs an extra read and does not skip an overlap check.
    return sections_stored("abs-muvpn-list", &list) != 0;
}

// Narrower than the test for the other mobile VPNs: with exactly one list it also asks the name
// index for the entry "L2TP". Several lists, no configuration, or an index that cannot answer all
// count as "may exist", which leaves the decision to the full read in routed_pool_check.
bool l2tp_entry_may_exist() {
    xmlNodePtr list = nullptr;
    const int lists = sections_stored("l2tp-list", &list);
    if (lists == 0) return false;
    if (lists != 1) return true;
    std::optional<xmlNodePtr> entry = kit::item_by_name(list, "l2tp", "L2TP");
    // An empty optional means the index gave no answer; a null pointer inside it means the entry
    // is known to be absent. Only the second gives false.
    return !entry || *entry != nullptr;
}

// A dotted netmask of a prefix length.
std::string dotted_mask(int prefix) {
    // A length outside 0 to 32 gives an empty text, which bridged_pool_check treats like an absent
    // netmask and refuses.
    if (prefix < 0 || prefix > 32) return "";
    // Zero has its own case because shifting a 32-bit value by 32 is undefined in C++. For a
    // prefix of 24 the shift is 8, leaving 0xffffff00, printed as 255.255.255.0.
    uint32_t m = prefix == 0 ? 0 : 0xffffffffu << (32 - prefix);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", m >> 24, (m >> 16) & 255, (m >> 8) & 255, m & 255);
    return text;
}

// Every non-empty `domain` below an `auth` element must name a stored server.
int auth_domain_references_check(int session, xmlNodePtr node) {
    // Walks the raw XML and not the decoded record, so an `auth` element is found at whatever
    // depth it stands below `node`. The first unknown name ends the walk with its refusal already
    // reported.
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next) {
        if (c->type != XML_ELEMENT_NODE) continue;
        if (xmlStrEqual(c->name, BAD_CAST "auth")) {
            for (xmlNodePtr d = c->children; d != nullptr; d = d->next) {
                if (d->type != XML_ELEMENT_NODE || !xmlStrEqual(d->name, BAD_CAST "domain")) continue;
                const std::string name = svc::node_text(d);
                // An empty name and the literal "Any" refer to no particular server, so they are
                // accepted without a query.
                if (name.empty() || name == "Any" ||
                    kit::exists(session, kit::xpath("/profile/auth-domain-list/auth-domain[name={}]", name)))
                    continue;
                return kit::refuse(session, 100, "%s '%s' does not exist",
                                   {"Authentication server", kit::message_text(name)});
            }
        }
        // Descends into every element, `auth` included, so nested ones are checked as well. A
        // failure is passed up at once, which keeps it to one refusal per request.
        if (auth_domain_references_check(session, c) != 0) return -1;
    }
    return 0;
}

// Called only for an enabled VPN. A domain list takes precedence: the single `domain` is looked at
// only when no list is present.
int servers_check(int session, const Sslvpn_Type &v) {
    const Auth_Type &auth = v.auth;
    const bool has_list = (auth.presence & AUTH_TYPE_HAS_AUTH_DOMAIN_LIST) != 0;
    const bool has_domain = (auth.presence & AUTH_TYPE_HAS_DOMAIN) != 0;
    // A request that names no server is refused only when bit 2 of the server mode is set and the
    // stored VPN portal has no server name either. A mode of 3 has the bit (3 & 2 is 2), a mode of
    // 1 does not.
    if ((v.presence & SSLVPN_TYPE_HAS_SERVER_MODE) && (v.server_mode & 2) && !has_domain && !has_list &&
        !kit::exists(session, kit::xpath("/profile/vpn-portal/auth-domain-name-list/name[1]")))
        return kit::refuse(session, 311, "You must configure authentication server");
    if (has_list) {
        std::unordered_set<std::string> seen;
        for (const mgmt_text *d : kit::items<mgmt_text>(auth.auth_domain_list._elemList)) {
            const char *name = kit::text_of(*d);
            // The enabled test comes before the duplicate test, so a disabled server listed twice
            // is reported as disabled and not as a duplicate.
            if (auth_server_enabled(session, name) != 0) {
                kit::catalogue(session, 92, {shown(name)});
                return -1;
            }
            // `insert` reports through `second` whether the name was new, so the second occurrence
            // of a name is the one refused.
            if (!seen.insert(name).second)
                return kit::refuse(session, 316, "Authentication server '%s' exists in the Mobile VPN with SSL configuration.",
                                   {shown(name)});
        }
    } else if (has_domain && auth_server_enabled(session, kit::text_of(auth.domain)) != 0) {
        kit::catalogue(session, 92, {shown(kit::text_of(auth.domain))});
        return -1;
    }
    return 0;
}

// ---- pools ---------------------------------------------------------------------------

int overlap_with(int session, const addr_item_list &pool, int built, addr_item_list &other, const char *source) {
    // `built` is the status of the read that fills `other`. Callers make that read inside the
    // argument list; since `other` is a reference, the body sees the filled list whatever order
    // the arguments are evaluated in. A failed read is a refusal, so an unreadable pool never
    // counts as one without overlap.
    if (built != 0) {
        kit::error(session, kit::ERR_GENERAL, "The %s cannot be read", source);
        return -1;
    }
    return addr_lists_overlap(session, &pool, &other, addr_item_overlap_report) != 0 ? -1 : 0;
}

// The pool itself is read and checked even for a disabled VPN. Comparison with the pools of the
// PPTP, IPSec, IKEv2 and L2TP VPNs follows only when it is enabled, and the first overlap ends the
// check.
int routed_pool_check(int session, const Sslvpn_Type &v) {
    addr_item_list pool;
    if (addr_items_from_pool_list(session, &v.peer.pool_list, &pool, kPoolLabel) != 0) {
        kit::error(session, kit::ERR_GENERAL, "The %s holds an address that cannot be read", kPoolLabel);
        return -1;
    }
    if (addr_items_check(session, &pool) != 0) return -1;
    if (!v.enable) return 0;

    // PPTP is compared only while its stored switch is on, so a pool left over from a disabled
    // PPTP setup does not block this one.
    if (svc::stored_switch_on("system-parameters", "pptp", "pptp-enabled")) {
        const char *label = "Mobile VPN with PPTP IP address pool";
        kit::record<Address_Group_Type> pptp(KIT_BINDING(address_group), "address-group");
        addr_item_list items;
        if (!pptp.valid() || pptp_pool_get(session, pptp.get()) != 0 ||
            overlap_with(session, pool, addr_items_from_dual_stack_list(session, pptp.get(), &items, label), items, label) != 0)
            return -1;
    }
    // IPSec and IKEv2 pools come from the same read, told apart by the `ikev2` flag. The label
    // names the VPN in the error, so flag and label must stay paired.
    const struct {
        int ikev2;
        const char *label;
    } muvpn[] = {{0, "Mobile VPN with IPSec virtual IP address pool"}, {1, "Mobile VPN with IKEv2 virtual IP address pool"}};
    for (const auto &m : muvpn) {
        // The answer is the same for both rows, so `break` skips the two reads together.
        if (!muvpn_pools_may_exist()) break;
        kit::record<Muvpn_Virtual_Address_List_Type> pools(KIT_BINDING(virtual_address_list), "virtual-address-list");
        addr_item_list items;
        if (!pools.valid() || muvpn_pool_lists_get(session, pools.get(), m.ikev2) != 0 ||
            overlap_with(session, pool, addr_items_from_member_list(session, pools.get(), &items, m.label), items, m.label) != 0)
            return -1;
    }
    if (!l2tp_entry_may_exist()) return 0;
    kit::record<Abs_L2tp_Type> l2tp(KIT_BINDING(abs_l2tp), "abs-l2tp");
    if (!l2tp.valid() || l2tp_pool_get(session, l2tp.get()) != 0) {
        kit::error(session, kit::ERR_GENERAL, "%s", "The Mobile VPN with L2TP settings cannot be read");
        return -1;
    }
    // L2TP settings without an address list have nothing to overlap with and pass.
    if (l2tp->presence & ABS_L2TP_TYPE_HAS_VIRTUAL_ADDR_LIST) {
        const char *label = "Mobile VPN with L2TP virtual IP address pool";
        addr_item_list items;
        if (overlap_with(session, pool, addr_items_from_host_range_list(session, &l2tp->virtual_addr_list, &items, label),
                         items, label) != 0)
            return -1;
    }
    return 0;
}

// `bridge_item` ends in one of three states: null when no stored bridge has the requested name,
// the `bridge-if` element when the address can be read, or the interface element when the bridge
// exists but gives no address. The first is refused with 33, the last with 34 as soon as a range
// is checked.
int bridged_pool_check(int session, const Sslvpn_Type &v) {
    xmlNodePtr bridge_item = nullptr;
    if (v.presence & SSLVPN_TYPE_HAS_BRIDGE_TO_IF_NAME) {
        xmlNodePtr interface = kit::first_node(kit::xpath(
            "/profile/interface-list/interface[name={}][if-item-list/item/bridge-if]", kit::text_of(v.bridge_to_if_name)));
        if (interface != nullptr) {
            // Only a bridge as the first item gives the bridge's address.
            xmlNodePtr first = child(child(interface, "if-item-list"), "item");
            bridge_item = child(first, "bridge-if");
            if (bridge_item == nullptr) bridge_item = interface;  // found, without an address
        }
    }
    if (bridge_item == nullptr)
        return kit::refuse(session, 33, "Please select a Trusted/Optional interface to bridge to.");
    // The element's name tells the two non-null states apart, so the fallback above must remain an
    // element not called `bridge-if`.
    const bool has_address = xmlStrEqual(bridge_item->name, BAD_CAST "bridge-if");
    const std::string address = has_address ? svc::child_text(bridge_item, "ip") : "";
    // Stored netmasks are dotted; a bare prefix length is taken as well.
    std::string mask = has_address ? svc::child_text(bridge_item, "netmask") : "";
    if (std::optional<int> prefix = svc::number_of(mask)) mask = dotted_mask(*prefix);

    for (const auto *p : kit::items<Sslvpn_Type_peer_pool_list_pool>(v.peer.pool_list._elemList)) {
        if (p->tag != SSLVPN_TYPE_PEER_POOL_LIST_POOL_TAG_RANGE) return 0;
        const char *start = kit::text_of(p->u.range.start_ip), *end = kit::text_of(p->u.range.end_ip);
        // Both ends are compared with the bridge's own address and mask. An absent address or mask
        // is refused here, before the comparison could be given empty text.
        if (!has_address || mask.empty() || ipv4_same_subnet_mask(start, address.c_str(), mask.c_str()) != 0 ||
            ipv4_same_subnet_mask(end, address.c_str(), mask.c_str()) != 0)
            return kit::refuse(session, 34,
                               "The starting and ending IP addresses must be on the same subnet of the interface that is "
                               "bridged to.");
        // The bridge's address lies on the same subnet as the pool, so the subnet test cannot
        // catch it. With the bridge at host 1, a range of hosts 1 to 20 is refused and one of
        // hosts 2 to 20 passes this test.
        if (ipv4_host_in_range(address.c_str(), start, end) == 1) {
            const std::string a = kit::message_text(address), s = shown(start), e = shown(end);
            kit::error(session, kit::ERR_GENERAL, "%s overlaps with %s-%s", a.c_str(), s.c_str(), e.c_str());
            kit::catalogue(session, 192, {a, s, e});
            return -1;
        }
    }
    return 0;
}

// Runs from cheap, general conditions to the detailed ones and stops at the first refusal. Tests
// guarded by `v.enable` let an incomplete setup be saved while it is off; the others hold for a
// disabled VPN too.
int sslvpn_check(int session, xmlNodePtr root, const Sslvpn_Type &v) {
    if (v.enable && !external_interface_stored())
        return kit::refuse(session, 35,
                           "Couldn't activate Mobile VPN with SSL. It requires at least one external interface.");
    if (v.enable && servers_check(session, v) != 0) return -1;
    if (auth_domain_references_check(session, root) != 0) return -1;
    // Must precede the keep-alive and pool tests, which read fields of `v.peer`.
    if (!(v.presence & SSLVPN_TYPE_HAS_PEER)) return kit::refuse(session, 36, "Please enter a valid address pool.");
    // An interval of zero is skipped, which also avoids dividing by it. With an interval of 10, a
    // timeout of 19 is refused and one of 20 passes.
    if ((v.peer.presence & SSLVPN_TYPE_PEER_HAS_KEEPALIVE) && v.peer.keepalive.interval > 0 &&
        v.peer.keepalive.timeout / v.peer.keepalive.interval < 2)
        return kit::refuse(session, 310, "`Keep-alive Timeout` must be at least twice the `Keep-alive Interval`");
    // Mode 1 means routed; any other value is checked as bridged.
    if ((v.networking_mode == 1 ? routed_pool_check(session, v) : bridged_pool_check(session, v)) != 0) return -1;

    for (const auto *p : kit::items<Sslvpn_Type_peer_pool_list_pool>(v.peer.pool_list._elemList)) {
        if (p->tag != SSLVPN_TYPE_PEER_POOL_LIST_POOL_TAG_RANGE) continue;
        const char *start = kit::text_of(p->u.range.start_ip), *end = kit::text_of(p->u.range.end_ip);
        if (ipv4_same_subnet(start, end, nullptr) == 1)
            return kit::refuse(session, 104, "Invalid address range %s-%s, the start address must be lower than end address.",
                               {shown(start), shown(end)});
    }
    if (v.enable) {
        std::vector<mgmt_text *> domains = kit::items<mgmt_text>(v.gateway.ip_domain_list._elemList);
        // `domains[0]` and `domains[1]` are read only after the size tests, so the empty list has
        // to be refused first. One address alone is enough, and with more than two only the first
        // pair is compared.
        if (domains.empty()) return kit::refuse(session, 560, "Kelbryn IP domain is missing");
        if (domains.size() >= 2 && std::string(kit::text_of(*domains[0])) == kit::text_of(*domains[1]))
            return kit::refuse(session, 563, "The primary and backup server IP addresses are the same.");
    }
    // Ciphers 6, 7 and 8 are the ones that need no separate hash; every other value does. A new
    // GCM cipher has to be added here, or its settings are refused with 64.
    if (v.auth.cipher != 6 && v.auth.cipher != 7 && v.auth.cipher != 8 && !(v.auth.presence & AUTH_TYPE_HAS_HASH))
        return kit::refuse(session, 64, "Missing authentication (hash) method for non-GCM encryption.");
    return validators::sslvpn_domain_port_check(session, &v) != 0 ? -1 : 0;
}

// Decodes one object into a record of its own and checks it. `node` is passed along as well
// because the reference check on `auth` works on the XML.
int sslvpn_node_check(int session, xmlNodePtr node) {
    kit::record<Sslvpn_Type> record(KIT_BINDING(sslvpn), "sslvpn");
    if (!record.valid() || record.decode(node) != 0)
        return kit::fail(session, "sslvpn-list: the SSL VPN object does not decode");
    return sslvpn_check(session, node, *record.get());
}

// Only adds and updates carry an object to check; other operations pass at once. The XML comes
// from the tree the request already holds when there is one, and is parsed here otherwise.
int sslvpn_list_validate(int session, const char *, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    if (kind != kit::OP_ADD && kind != kit::OP_UPDATE) return 0;
    if (xml == nullptr || *xml == '\0') return kit::fail(session, "sslvpn-list: an SSL VPN object is written with a fragment");
    xmlNodePtr root = kit::request_fragment(xml);
    // Declared at function level because `root` may point into this document, which has to live
    // until the checks return.
    kit::owned_doc own;
    if (root == nullptr) {
        own = kit::parse(xml);
        root = own ? xmlDocGetRootElement(own.get()) : nullptr;
    }
    if (root == nullptr) return kit::fail(session, "sslvpn-list: the SSL VPN object does not decode");
    // A whole list is checked object by object.
    if (xmlStrEqual(root->name, BAD_CAST "sslvpn-list")) {
        for (xmlNodePtr c = root->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE && sslvpn_node_check(session, c) != 0) return -1;
        return 0;
    }
    // Uses the record already decoded for the request when there is one, and decodes the element
    // itself otherwise. Both ways end in sslvpn_check.
    if (const Sslvpn_Type *v = kit::request_record<Sslvpn_Type>(KIT_BINDING(sslvpn), "sslvpn", xml))
        return sslvpn_check(session, root, *v);
    return sslvpn_node_check(session, root);
}

}  // namespace

KIT_REGISTER(sslvpn_list_row, kit::register_validator("sslvpn-list", sslvpn_list_validate));
