// The server secrets of the authentication domains (RADIUS secret, LDAP
// search password, OpenID Connect client secret): the configuration holds
// them only enciphered, a read answers them in clear. The list, a domain,
// one server entry or a lone secret element is converted as what it is.
#include <libxml/tree.h>

#include <optional>
#include <string>

#include "mgmtapi/hooks/auth/auth_domain_hooks.h"
#include "mgmtapi/bindings/auth_domain_list.h"
#include "mgmtapi/hooks/system/secret_recode.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

namespace {

bool radius_convert(Radius_Type &radius, kit::cipher_direction direction) {
    return cipher_field(radius.secret, direction);
}

// The directory's texts are written as plain character data, however the
// caller wrote them.
bool ldap_convert(Ldap_Type &ldap, kit::cipher_direction direction) {
    for (mgmt_text *text : {&ldap.search_base, &ldap.search_user_dn, &ldap.search_user_pwd, &ldap.attr_name_ip})
        text->cdata = 0;
    return cipher_field(ldap.search_user_pwd, direction);
}

bool oidc_convert(Oidc_Type &oidc, kit::cipher_direction direction) {
    return cipher_field(oidc.client_secret, direction);
}

template <typename T>
bool entries_convert(const mgmt_list &entries, bool (*convert)(T &, kit::cipher_direction),
                     kit::cipher_direction direction) {
    for (T *entry : kit::items<T>(entries))
        if (!convert(*entry, direction)) return false;
    return true;
}

// The server kind a domain type needs entries of, or 0.
int required_kind(int type) {
    switch (type) {
    case 1:
        return AUTH_DOMAIN_TYPE_CHOICE_TAG_RADIUS;
    case 2:
    case 3:
        return AUTH_DOMAIN_TYPE_CHOICE_TAG_LDAP;
    case 6:
        return AUTH_DOMAIN_TYPE_CHOICE_TAG_OIDC;
    default:
        return 0;
    }
}

}  // namespace

// A RADIUS, LDAP or OpenID Connect domain written needs at least one server
// entry of its kind; a stored one is read whatever it holds. Every entry
// that carries a secret is converted, whatever the domain's type.
bool auth_domain_secrets_convert(Auth_Domain_Type &domain, kit::cipher_direction direction) {
    const Auth_Domain_Type_choice &server = domain.server;
    const int kind = (domain.presence & AUTH_DOMAIN_TYPE_HAS_SERVER) ? server.tag : 0;
    if (direction == kit::ENCIPHER && required_kind(domain.type) != 0) {
        // Each alternative is a list, so any member tells the count.
        if (kind != required_kind(domain.type) || server.u.radius.count == 0) return false;
    }
    switch (kind) {
    case AUTH_DOMAIN_TYPE_CHOICE_TAG_RADIUS:
        return entries_convert<Radius_Type>(server.u.radius, radius_convert, direction);
    case AUTH_DOMAIN_TYPE_CHOICE_TAG_LDAP:
        return entries_convert<Ldap_Type>(server.u.ldap, ldap_convert, direction);
    case AUTH_DOMAIN_TYPE_CHOICE_TAG_OIDC:
        return entries_convert<Oidc_Type>(server.u.oidc, oidc_convert, direction);
    default:
        return true;
    }
}

namespace {

bool list_convert(Auth_Domain_List_Type &list, kit::cipher_direction direction) {
    for (Auth_Domain_Type *domain : kit::items<Auth_Domain_Type>(list._elemList))
        if (!auth_domain_secrets_convert(*domain, direction)) return false;
    return true;
}

// What a part of the list holding a secret becomes; nullopt for a part that
// holds none (it is left as it is).
std::optional<recoded> part_recode(xmlNodePtr node, kit::cipher_direction direction) {
    const std::string name = element_name(node);
    if (name == "auth-domain-list")
        return recode<Auth_Domain_List_Type>(node, KIT_BINDING(auth_domain_list), "auth-domain-list", list_convert,
                                             direction);
    if (name == "auth-domain")
        return recode<Auth_Domain_Type>(node, KIT_BINDING(auth_domain), "auth-domain", auth_domain_secrets_convert,
                                        direction);
    if (name == "radius")
        return recode<Radius_Type>(node, KIT_BINDING(Radius_Type), "radius", radius_convert, direction);
    if (name == "ldap") return recode<Ldap_Type>(node, KIT_BINDING(Ldap_Type), "ldap", ldap_convert, direction);
    if (name == "oidc") return recode<Oidc_Type>(node, KIT_BINDING(auth_domain_oidc), "oidc", oidc_convert, direction);
    if (name == "secret" || name == "search-user-pwd" || name == "client-secret")
        return recode_secret_element(node, direction);
    return std::nullopt;
}

int auth_domain_store(int session, char **xml, const char *undecodable) {
    kit::owned_doc fragment = kit::parse(*xml);
    xmlNodePtr root = fragment ? xmlDocGetRootElement(fragment.get()) : nullptr;
    if (root == nullptr) return kit::fail(session, undecodable);
    std::optional<recoded> part = part_recode(root, kit::ENCIPHER);
    if (!part) return 0;
    switch (part->result) {
    case recode_result::undecodable:
        return kit::fail(session, undecodable);
    case recode_result::unconverted:
        return kit::fail(session, "encrypt password failed");
    case recode_result::unencodable:
        return kit::fail(session, "Convert xml failed from c structure(auth-domain)");
    case recode_result::done:
        break;
    }
    if (!kit::fragment_replace(xml, part->text)) return kit::fail(session, "no memory for auth-domain");
    return 0;
}

int auth_domain_add_cb(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    return auth_domain_store(session, xml, "Convert c structure failed from xml,Expect root tag(<auth-domain>)");
}

int auth_domain_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return -1;
    return auth_domain_store(session, xml, "Convert c structure failed from xml");
}

// The nodes the XPath selects, each answered from its own record: the list,
// one domain, or several domains one after another.
char *auth_domain_get_cb(int session, const char *xpath) {
    return secret_read(session, xpath, part_recode, "config file can't find the node.", "auth-domain",
                       {"secret", "search-user-pwd", "client-secret"});
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(auth_domain_hooks, kit::register_hook({"/profile/auth-domain-list", hooks::auth_domain_add_cb,
                                                    hooks::auth_domain_get_cb, nullptr, hooks::auth_domain_update_cb}))
