// Releases 12.7.0 and 12.10.3: the built-in authentication domain of the
// cloud multi-factor service. A user's domain of that name keeps its
// settings under a unique new name and every reference follows it; 12.7.0
// also turns the HDE signature service on.
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/auth_domain_list.h"
#include "mgmtapi/bindings/signature_update.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"

namespace conversion {
namespace {

const char kNorvex[] = "Norvex";
const char kDomainList[] = "/profile/auth-domain-list";
const char kDomain[] = "/profile/auth-domain-list/auth-domain[name={}]";

// ---- references

// Every element `at` selects (each holding the old name) gets the new name;
// 0 or the first failing write.
int rename_entries(int session, const kit::built_xpath &at, const char *element, const std::string &new_name) {
    if (!at) return -1;
    const std::optional<std::string> xml = kit::element_text(element, new_name);
    if (!xml) return -1;
    // Each write takes one entry out of the selection, so as many writes as
    // entries were counted rename them all.
    const int entries = kit::count(session, *at);
    for (int i = 0; i < entries; ++i)
        if (int result = kit::update(session, kit::write_mode::INTERNAL, at, *xml); result != 0) return result;
    return 0;
}

// The entries of one kind that name the domain. In lists, the names of the
// objects holding one are read once, and each object's entries are then
// found under its name (through the list's name index), so that a long
// list is not searched again for every entry.
struct reference {
    const char *holders;  // names of the objects holding an entry ({} the domain), nullptr for one object
    const char *entries;  // the entries: under the holder's name ({} {}) or of the one object ({})
    const char *element;  // their element
};

const reference kReferences[] = {
    // authentication groups: the domain of every user-form item
    {"/profile/auth-group-list/auth-group[auth-group-item/item[user-id or membership-id]/auth-domain={}]/name",
     "/profile/auth-group-list/auth-group[name={}]/auth-group-item/item[user-id or membership-id]/auth-domain[.={}]",
     "auth-domain"},
    // remote-access user groups
    {"/profile/ras-user-group-list/ras-user-group[auth-domain-list/auth-domain={}]/name",
     "/profile/ras-user-group-list/ras-user-group[name={}]/auth-domain-list/auth-domain[.={}]", "auth-domain"},
    {"/profile/ras-user-group-list/ras-user-group[auth-domain={}]/name",
     "/profile/ras-user-group-list/ras-user-group[name={}]/auth-domain[.={}]", "auth-domain"},
    // the built-in SSL VPN and L2TP objects
    {nullptr, "/profile/sslvpn-list/sslvpn[name='SSL-VPN']/auth/auth-domain-list/auth-domain[.={}]", "auth-domain"},
    {nullptr, "/profile/l2tp-list/l2tp[name='L2TP']/ppp/auth-domain-list/auth-domain[.={}]", "auth-domain"},
    // the VPN portal
    {nullptr, "/profile/vpn-portal/auth-domain-name-list/name[.={}]", "name"},
    {nullptr, "/profile/vpn-portal/saml-sso/saml-name[.={}]", "saml-name"},
    // wireless interfaces that authenticate against the domain
    {"/profile/interface-list/interface[if-item-list/item[item-type=7]/wireless-if/eap-server={}]/name",
     "/profile/interface-list/interface[name={}]/if-item-list/item[item-type=7]/wireless-if/eap-server[.={}]",
     "eap-server"},
};

int rename_norvex_domain_references(int session, const std::string &new_name) {
    for (const reference &r : kReferences) {
        if (r.holders == nullptr) {
            if (int result = rename_entries(session, kit::xpath(r.entries, kNorvex), r.element, new_name); result != 0)
                return result;
            continue;
        }
        for (const std::string &holder : kit::snapshot_texts(kit::xpath(r.holders, kNorvex)))
            if (int result = rename_entries(session, kit::xpath(r.entries, holder, kNorvex), r.element, new_name);
                result != 0)
                return result;
    }
    return 0;
}

// ---- the user's domain of the built-in name

int rename_saml_idp_names(Auth_Domain_Type *domain, const char *name) {
    if (domain == nullptr || name == nullptr) return -1;
    if (domain->server.tag != AUTH_DOMAIN_TYPE_CHOICE_TAG_SAML) return 0;
    for (Saml_Type *saml : kit::items<Saml_Type>(domain->server.u.saml))
        if (!kit::set_copy(saml->idp_name, name)) return -1;
    return 0;
}

int rename_existing_norvex_domain(int session, xmlNodePtr stored, conversion_request *request) {
    kit::record<Auth_Domain_Type> domain(KIT_BINDING(auth_domain), "auth-domain");
    if (!domain.valid()) return -1;
    if (int status = domain.decode(stored, session); status != 0) return status;
    const std::optional<std::string> renamed = objects::unique_name(session, kDomainList, kNorvex, nullptr);
    if (!renamed) return kit::fail(session, "No free name for the authentication domain Norvex");
    if (!kit::set_copy(domain->name, *renamed)) return -1;
    if (domain->type == 4 && rename_saml_idp_names(domain.get(), renamed->c_str()) != 0) return -1;
    const std::optional<std::string> xml = domain.encode();
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(auth-domain).");
    const kit::built_xpath old_domain = kit::xpath(kDomain, kNorvex);
    if (!old_domain) return -1;
    // The renamed copy takes the old domain's place in the list.
    const int position = kit::position(session, *old_domain);
    if (int result = kit::add(session, kit::write_mode::INTERNAL, kDomainList, *xml, position); result != 0)
        return result;
    request->domain_name_changed = 1;
    // A text this conversion stored earlier is its own to release; one the
    // caller put there is never released.
    if (kit::conversion_next("norvex domain name stored") > 1) mgmtapi_free(request->new_domain_name);
    request->new_domain_name = kit::answer(*renamed);
    if (request->new_domain_name == nullptr) return -1;
    if (int result = rename_norvex_domain_references(session, *renamed); result != 0) return result;
    return kit::remove(session, kit::write_mode::INTERNAL, old_domain);
}

std::optional<std::string> builtin_domain_xml() {
    kit::tree_fragment domain("auth-domain");
    domain.add(nullptr, "name", kNorvex);
    domain.add(nullptr, "description", "Quorvane Cloud Norvex authentication");
    domain.add(nullptr, "property", "2");
    domain.add(nullptr, "type", "5");
    return kit::tree_text(domain);
}

int add_norvex_auth_domain(int session, conversion_request *request, const char *release) {
    if (int result = require_section(session, request, release, "authentication domain list", kDomainList); result != 0)
        return result;
    // The built-in domain goes in only once the user's domain of its name
    // and every reference to it are moved aside (domain names are unique).
    if (xmlNodePtr stored = kit::first_node(kit::xpath(kDomain, kNorvex))) {
        if (int result = rename_existing_norvex_domain(session, stored, request); result != 0) {
            kit::conversion_error_if_none(request, "The authentication domain Norvex could not be renamed.");
            return result;
        }
    }
    const std::optional<std::string> xml = builtin_domain_xml();
    if (!xml) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, kDomainList, *xml, -1);
}

// ---- HDE signatures

int enable_hde_signature_service(int session, conversion_request *request) {
    if (kit::exists(session, std::string("/profile/signature-update/services/HDE"))) return 0;
    const char at[] = "/profile/signature-update";
    if (int result = require_section(session, request, "12.7.0", "signature-update settings", at); result != 0)
        return result;
    kit::record<Signature_Update_Type> settings(KIT_BINDING(signature_update), "signature-update");
    if (int read = read_stored(session, std::string(at), settings, session); read <= 0) return read == 0 ? -1 : read;
    settings->services.presence |= SIGNATURE_UPDATE_SERVICES_TYPE_HAS_HDE;
    settings->services.HDE = 1;
    const std::optional<std::string> xml = settings.encode();
    if (!xml) return -1;
    return kit::update_convert(session, at, *xml);
}

// 1 when the domain of the built-in name is the built-in one (type 5).
int norvex_domain_is_builtin_type(int session) {
    kit::record<Auth_Domain_Type> domain(KIT_BINDING(auth_domain), "auth-domain");
    return read_stored(session, kit::xpath(kDomain, kNorvex), domain) == 1 && domain->type == 5 ? 1 : 0;
}

}  // namespace

int convert_step_12_7_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = add_norvex_auth_domain(session, request, "12.7.0"); result != 0) return result;
    return enable_hde_signature_service(session, request);
}

int convert_step_12_10_3(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (request->model == nullptr) return 0;
    const kit::model_table *models = kit::model_table_for(request, "norvex-domain-model");
    if (models == nullptr) return -1;
    if (!models->exact(request->model) || norvex_domain_is_builtin_type(session) == 1) return 0;
    return add_norvex_auth_domain(session, request, "12.10.3");
}

}  // namespace conversion

KIT_REGISTER(step_12_7_0, conversion::register_step("12.7.0", conversion::convert_step_12_7_0))
KIT_REGISTER(step_12_10_3, conversion::register_step("12.10.3", conversion::convert_step_12_10_3))
