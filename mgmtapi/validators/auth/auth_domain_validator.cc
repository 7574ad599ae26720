// The validator of authentication servers: the server entries of each kind
// (RADIUS, LDAP, SAML, OIDC) must be usable, and a server that goes, is
// switched off or changes its method may not be one that a VPN, the access
// portal, a wireless network or a group still relies on.
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/auth_domain_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"
#include "mgmtapi/validators/vpn/ssl_client_checks.h"

namespace {

// Tells in_use_check which users to ask. USE_DELETE and USE_DISABLED both fall to its default
// branch, the full search; the other two values ask only some of the users. A new value without a
// case of its own would get the full search too.
enum use_mode { USE_DELETE, USE_DISABLED, USE_METHOD_CHANGE, USE_PORTAL };

// Accepts a null node and gives null for it, so lookups can be chained without a test at each
// step. Only direct children are searched. The pointer belongs to the node's document and must not
// outlive it.
xmlNodePtr child(xmlNodePtr node, const char *name) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

// Keeps a missing element (nullopt) apart from one that is there but empty. radius_check depends
// on this to choose between its two address fields.
std::optional<std::string> child_value(xmlNodePtr node, const char *name) {
    xmlNodePtr c = child(node, name);
    if (c == nullptr) return std::nullopt;
    return svc::node_text(c);
}

// Collects in document order, which radius_check and ldap_check rely on: they take entries.back()
// as the entry the earlier ones must differ from.
std::vector<xmlNodePtr> children_named(xmlNodePtr node, const char *name) {
    std::vector<xmlNodePtr> out;
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) out.push_back(c);
    return out;
}

// An entry counts as enabled unless its switch says 0.
bool enabled(xmlNodePtr entry) { return child_value(entry, "enabled").value_or("1") != "0"; }

// Missing text, text that gives no number and zero all count as off, so a feature with no stored
// switch is treated as not in use.
bool nonzero_text(const char *xpath) {
    std::optional<std::string> text = kit::first_text(kit::xpath(xpath));
    return text && svc::number_of(*text).value_or(0) != 0;
}

void value_text(int session, const char *format, const std::string &argument) {
    kit::error(session, kit::ERR_VALUE, format, kit::message_text(argument).c_str());
}

// ---- in-use checks -------------------------------------------------------------------

int sslvpn_use(int session, const std::string &d) {
    // A stored server-mode decides by its bit 2, with the portal's server list: mode 3 gives 3 & 2
    // = 2 and the lookup runs, mode 1 gives 0 and the server is unused here. Without server-mode
    // the enable switch is asked, and the server is sought in the SSL VPN object itself, as its
    // single domain or in its auth-domain-list.
    std::optional<std::string> mode = kit::first_text(kit::xpath("/profile/sslvpn-list/sslvpn/server-mode"));
    bool used;
    if (mode)
        used = (svc::number_of(*mode).value_or(0) & 2) != 0 &&
               kit::exists(session, kit::xpath("/profile/vpn-portal/auth-domain-name-list[name={}]", d));
    else
        used = nonzero_text("/profile/sslvpn-list/sslvpn/enable") &&
               kit::exists(session, kit::xpath("/profile/sslvpn-list/sslvpn/auth[domain={} or auth-domain-list/auth-domain={}]",
                                               d, d));
    if (!used) return 0;
    kit::catalogue(session, 116, {kit::message_text(d), "Mobile VPN with SSL"});
    value_text(session, "Auth-server %s is used by Mobile VPN with SSL", d);
    return -1;
}

// Reads the same portal list as sslvpn_use, but counts it only while clientless-vpn is on.
// in_use_check asks sslvpn_use first, so a server both rely on is reported for the VPN.
int portal_use(int session, const std::string &d) {
    if (!nonzero_text("/profile/clientless-vpn/settings/enabled") ||
        !kit::exists(session, kit::xpath("/profile/vpn-portal/auth-domain-name-list[name={}]", d)))
        return 0;
    kit::catalogue(session, 116, {kit::message_text(d), "Access Portal"});
    kit::error(session, kit::ERR_VALUE, "Auth-server %s is used by %s", kit::message_text(d).c_str(), "Access Portal");
    return -1;
}

// The caller picks the catalogue number: 110 for a method change, 116 for a delete or a
// switch-off. The logged text is the same for both.
int l2tp_use(int session, const std::string &d, int number) {
    if (!nonzero_text("/profile/l2tp-list/l2tp/enabled") ||
        !kit::exists(session, kit::xpath("/profile/l2tp-list/l2tp/ppp/auth-domain-list[auth-domain={}]", d)))
        return 0;
    kit::catalogue(session, number, {kit::message_text(d), "Mobile VPN with L2TP"});
    value_text(session, "Auth-server %s is used by Mobile VPN with L2TP", d);
    return -1;
}

// Needs both the policy of this fixed name and the user group of the same name listing the server.
// No enabled switch is read, so a stored policy is enough to hold the server.
int ikev2_use(int session, const std::string &d, int number) {
    const char *const group = "QV IKEv2 MVPN";
    if (!kit::exists(session, kit::xpath("/profile/ike-policy-list/ike-policy[name={}]", group)) ||
        !kit::exists(session, kit::xpath("/profile/ras-user-group-list/ras-user-group[name={}]/auth-domain-list[auth-domain={}]",
                                         group, d)))
        return 0;
    kit::catalogue(session, number, {kit::message_text(d), "Mobile VPN with IKEv2"});
    value_text(session, "Auth-server %s is used by Mobile VPN with IKEv2", d);
    return -1;
}

int wireless_use(int session, const std::string &d, int number) {
    // Fetches the interface's name rather than a plain yes or no, because the refusal reports it.
    // If several interfaces use the server, the first one is named.
    std::optional<std::string> interface = kit::first_text(
        kit::xpath("/profile/interface-list/interface[if-item-list/item/wireless-if/eap-server={}]/name", d));
    if (!interface) return 0;
    const std::string server = kit::message_text(d), user = kit::message_text(*interface);
    kit::error(session, kit::ERR_VALUE, "Auth Server '%s' is used by %s .", server.c_str(), user.c_str());
    kit::catalogue(session, number, {server, user});
    return -1;
}

int group_use(int session, const std::string &d) {
    if (!kit::exists(session, kit::xpath("/profile/auth-group-list/auth-group/auth-group-item/item[auth-domain={}]", d)) &&
        !kit::exists(session, kit::xpath("/profile/ras-user-group-list/ras-user-group[auth-domain={}]", d)))
        return 0;
    value_text(session, "Auth Server '%s' is already in use.", d);
    kit::catalogue(session, 102, {"Auth Server", kit::message_text(d)});
    return -1;
}

// Each helper reports its own refusal and returns nonzero, and || stops at the first, so the order
// of the calls decides which user is reported. Whatever a helper returned, the caller gets -1 or
// 0.
int in_use_check(int session, const std::string &d, use_mode mode) {
    switch (mode) {
    case USE_METHOD_CHANGE:
        return l2tp_use(session, d, 110) || ikev2_use(session, d, 110) || wireless_use(session, d, 110) ? -1 : 0;
    case USE_PORTAL:
        return sslvpn_use(session, d) || portal_use(session, d) || group_use(session, d) ? -1 : 0;
    default:
        return sslvpn_use(session, d) || portal_use(session, d) || l2tp_use(session, d, 116) ||
                       validators::auth_server_muvpn_use_check(session, d.c_str()) || ikev2_use(session, d, 116) ||
                       wireless_use(session, d, 116) || group_use(session, d)
                   ? -1
                   : 0;
    }
}

// ---- server kinds -----------------------------------------------------------------------

int method_of(const std::optional<std::string> &text) {
    // Only the first character counts, and only 1 and 3 are known: "3" gives 3, while "2", empty
    // or missing text gives 0. radius_check takes 0 as unknown and skips the method comparison.
    if (!text || text->empty()) return 0;
    return (*text)[0] == '1' ? 1 : (*text)[0] == '3' ? 3 : 0;
}

// Skips entries that are switched off, so those may be incomplete. All faults of one enabled entry
// are reported before it returns 1, and later entries are then not looked at. The search for users
// runs only once the entries themselves have passed.
int radius_check(int session, const std::string &d, const std::vector<xmlNodePtr> &entries) {
    // Comes from the stored configuration, not from the request. A name that is not stored yet
    // gives 0, so adding a server never counts as a method change.
    const int stored = method_of(
        kit::first_text(kit::xpath("/profile/auth-domain-list/auth-domain[name={}]/radius/auth-method", d)));
    int method = 0;
    bool any_enabled = false, refused = false;
    for (xmlNodePtr entry : entries) {
        if (!enabled(entry)) continue;
        // The first enabled entry speaks for the whole server. This must stay ahead of the line
        // that sets any_enabled, or the method would never be read.
        if (!any_enabled) method = svc::number_of(child_value(entry, "auth-method")).value_or(0);
        any_enabled = true;
        xmlNodePtr last = entries.back();
        // The IPv4 address when given, else the IPv6 one; 0.0.0.0 serves no one.
        for (const char *field : {"server-ip", "server-ip6"}) {
            // Presence chooses the field, not content: an empty server-ip is refused and
            // server-ip6 is then not tried, since the loop ends after the first field found.
            std::optional<std::string> ip = child_value(entry, field);
            if (!ip) continue;
            const bool v4 = std::string(field) == "server-ip";
            if (ip->empty() || (v4 && *ip == "0.0.0.0")) {
                const std::string text = ip->empty() ? "NULL" : *ip;
                value_text(session, "the server ip can not be %s.", text);
                kit::catalogue(session, 113, {"server ip ", kit::message_text(text)});
                refused = true;
            } else if (last != entry && child_value(last, field) == ip) {
                // The comparison is with the last entry only, and within the same field. Of two
                // entries with equal server-ip the first is refused; the last is never compared
                // with itself. A last entry that is switched off still takes part.
                kit::refuse(session, 581, "The backup IP must be different than the primary IP.");
                refused = true;
            }
            break;
        }
        std::optional<std::string> secret = child_value(entry, "secret");
        if (!secret || secret->empty()) {
            kit::error(session, kit::ERR_VALUE, "%s", "the secret can not be empty.");
            kit::catalogue(session, 113, {"secret ", "empty"});
            refused = true;
        }
        if (refused) return 1;
    }
    // Must come before the method comparison: with no enabled entry, method is still 0 and says
    // nothing about a change.
    if (!any_enabled) return in_use_check(session, d, USE_DISABLED);
    // Both methods must be known. Stored 1 and new 3 run the search; stored 1 and an entry without
    // auth-method leave method at 0 and pass.
    if (stored != 0 && method != 0 && stored != method) return in_use_check(session, d, USE_METHOD_CHANGE);
    return 0;
}

int ldap_check(int session, const std::string &d, const std::vector<xmlNodePtr> &entries) {
    bool any_enabled = false;
    for (xmlNodePtr entry : entries) {
        if (!enabled(entry)) continue;
        any_enabled = true;
        bool refused = false;
        const std::string ip = child_value(entry, "server-ip").value_or("");
        const std::string host = child_value(entry, "server-name").value_or("");
        const bool usable_ip = !ip.empty() && ip != "0.0.0.0";
        xmlNodePtr last = entries.back();
        if ((!usable_ip && host.empty()) || (!ip.empty() && !host.empty())) {
            kit::refuse(session, 59, "only one of server ip and server name is allow to have valid value.");
            refused = true;
        } else if (!ip.empty() && last != entry && child_value(last, "server-ip") == ip) {
            kit::refuse(session, 581, "The backup IP must be different than the primary IP.");
            refused = true;
        }
        // A host name has to be resolved before the server can be reached, so it is refused when
        // this check gives 0. Entries given by address skip it.
        if (!host.empty() && dns_server_or_dynamic_external(session) == 0) {
            kit::refuse(session, 577,
                        "You must configure at least one DNS server before you can specify a host name as the server "
                        "address of the authentication server:'%s;",
                        {kit::message_text(d)});
            refused = true;
        }
        if (child_value(entry, "search-base").value_or("").empty()) {
            kit::error(session, kit::ERR_VALUE, "%s", "the search base can not be empty.");
            kit::catalogue(session, 113, {"search base ", "empty"});
            refused = true;
        }
        if (refused) return 1;
    }
    return any_enabled ? 0 : in_use_check(session, d, USE_DISABLED);
}

int saml_check(int session, const std::string &d, const std::vector<xmlNodePtr> &entries) {
    for (xmlNodePtr entry : entries)
        if (name_pattern_check(session, "IdP Name", child_value(entry, "idp-name").value_or("").c_str()) != 0) return -1;
    // Finds the SAML server by type, not by the requested name, so that a rename is noticed: with
    // A stored and B requested, the search below runs for A, the name other objects refer to.
    std::optional<std::string> stored = kit::first_text(kit::xpath("/profile/auth-domain-list/auth-domain[type=4]/name"));
    if (!stored) {
        kit::error(session, kit::ERR_INFO, "%s", "SAML auth-domain doesn't exist");
        return 0;
    }
    bool switched_off = false;
    // Only a disabled entry whose idp-name equals the stored server's name counts as switching it
    // off; one with another name does not.
    for (xmlNodePtr entry : entries)
        if (child_value(entry, "idp-name") == stored && !enabled(entry)) switched_off = true;
    return d != *stored || switched_off ? in_use_check(session, *stored, USE_PORTAL) : 0;
}

int oidc_check(int session, const std::string &d, const std::vector<xmlNodePtr> &entries) {
    // domain_write_check also sends servers here on their type alone, so the list can be empty.
    // Such a server is refused rather than passed unchecked.
    if (entries.empty()) {
        kit::error(session, kit::ERR_VALUE, "%s",
                   "OIDC auth-domain missing oidc choice in XBinder decode (regenerate auth-domain-list)");
        return -1;
    }
    for (xmlNodePtr entry : entries) {
        std::string host = child_value(entry, "hostname").value_or(""), client = child_value(entry, "client-id").value_or("");
        if ((!host.empty() && name_pattern_check(session, "OIDC hostname", host.c_str()) != 0) ||
            (!client.empty() && name_pattern_check(session, "OIDC client id", client.c_str()) != 0))
            return -1;
    }
    if (d.empty()) return kit::fail(session, "auth-domain-list: an OIDC server needs a name");
    std::optional<std::string> stored = kit::first_text(kit::xpath("/profile/auth-domain-list/auth-domain[type=6]/name"));
    if (!stored) {
        kit::error(session, kit::ERR_INFO, "%s", "OIDC auth-domain doesn't exist");
        return 0;
    }
    bool switched_off = false;
    // A different name already leads to the search below, so the switches matter only when the
    // name is unchanged.
    if (d == *stored)
        for (xmlNodePtr entry : entries)
            if (!enabled(entry)) switched_off = true;
    return d != *stored || switched_off ? in_use_check(session, *stored, USE_PORTAL) : 0;
}

// oidc_check writes the same 6 inside its XPath text; the two must stay equal.
const int kOidcType = 6;

// The child elements present choose the check, in a fixed order: a server with both radius and
// ldap children is checked as RADIUS only. OIDC is also recognised by type, so that one without an
// oidc child reaches the refusal in oidc_check and not the final 0. A missing type becomes -1,
// which matches nothing.
int domain_write_check(int session, xmlNodePtr domain) {
    const std::string d = svc::child_text(domain, "name");
    const int type = svc::number_of(child_value(domain, "type")).value_or(-1);
    if (auto entries = children_named(domain, "oidc"); !entries.empty() || type == kOidcType)
        return oidc_check(session, d, entries);
    if (auto entries = children_named(domain, "radius"); !entries.empty()) return radius_check(session, d, entries);
    if (auto entries = children_named(domain, "ldap"); !entries.empty()) return ldap_check(session, d, entries);
    if (auto entries = children_named(domain, "saml"); !entries.empty()) return saml_check(session, d, entries);
    return 0;
}

int domain_delete_check(int session, const char *xpath) {
    xmlNodePtr stored = xpath ? kit::first_node(kit::built_xpath(xpath)) : nullptr;
    if (stored == nullptr) {
        kit::error(session, kit::ERR_VALUE, "%s", "Auth-server doesn't exist.");
        return -1;
    }
    // The path may select a part of a server, such as one of its entries. The in-use search needs
    // the name of the server itself, so anything else is refused.
    if (!xmlStrEqual(stored->name, BAD_CAST "auth-domain") || child(stored, "name") == nullptr)
        return kit::fail(session, "auth-domain-list: only a whole authentication server is deleted");
    const std::string d = svc::child_text(stored, "name");
    const bool oidc = child(stored, "oidc") != nullptr || svc::number_of(svc::child_text(stored, "type")) == kOidcType;
    return in_use_check(session, d, oidc ? USE_PORTAL : USE_DELETE);
}

int domain_node_check(int session, xmlNodePtr node) {
    // Strict: every decoding error is reported.
    kit::record<Auth_Domain_Type> record(KIT_BINDING(auth_domain), "auth-domain");
    // The record only proves that the node decodes; its contents are not used. The checks that
    // follow read the XML tree, and only after the decoding has succeeded.
    if (!record.valid()) return kit::fail(session, "auth-domain-list: no memory for the authentication server");
    if (int status = record.decode(node, session); status != 0) return status;
    return domain_write_check(session, node);
}

int auth_domain_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    const int kind = kit::operation(session);
    // Handled before the argument test, because a delete needs only the path and may come without
    // XML.
    if (kind == kit::OP_DELETE) return domain_delete_check(session, xpath);
    if (kind != kit::OP_ADD && kind != kit::OP_UPDATE) return 0;
    if (xpath == nullptr || xml == nullptr || *xml == '\0') {
        kit::error(session, kit::ERR_GENERAL, "%s", "no arguments in auth-domain feature validation.");
        kit::catalogue(session, 15);
        return -1;
    }
    xmlNodePtr root = kit::request_fragment(xml);
    // Declared outside the block below because root points into this document when the text is
    // parsed here. It must live until the checks have returned.
    kit::owned_doc own;
    if (root == nullptr) {
        own = kit::parse(xml);
        root = own ? xmlDocGetRootElement(own.get()) : nullptr;
    }
    if (root == nullptr) return kit::fail(session, "auth-domain-list: the authentication server is not well-formed");
    // A whole list is checked server by server.
    if (xmlStrEqual(root->name, BAD_CAST "auth-domain-list")) {
        // Stops at the first server refused. Each one is compared with the stored configuration,
        // not with its neighbours in the request, and an empty list passes.
        for (xmlNodePtr c = root->children; c != nullptr; c = c->next)
            if (c->type == XML_ELEMENT_NODE)
                if (int result = domain_node_check(session, c); result != 0) return result;
        return 0;
    }
    return domain_node_check(session, root);
}

}  // namespace

KIT_REGISTER(auth_domain_list_row, kit::register_validator("auth-domain-list", auth_domain_list_validate));
