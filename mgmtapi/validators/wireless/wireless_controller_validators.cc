// The gateway wireless controller's access points, policy domains and
// global settings: unique serial numbers that never change, the syslog
// server a switch asks for, one SSID per policy domain on radios that
// exist, and MAC lists within their limit and free of repeats.
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "mgmtapi/bindings/ap_list.h"
#include "mgmtapi/bindings/global_settings.h"
#include "mgmtapi/bindings/policy_domain_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/text_reads.h"

namespace validators {

namespace {

const char *const kApItem = "/profile/gateway-wireless-controller/ap-list/ap";
// The limit applies to the denied and the allowed list separately, and mac_limit prints it in the
// refusal.
constexpr size_t kMacListLimit = 256;

// The root element of the fragment, from the request's parse when it is
// the request's own text.
std::string fragment_root(const char *xml) {
    if (xmlNodePtr root = kit::request_fragment(xml); root != nullptr) return reinterpret_cast<const char *>(root->name);
    return kit::root_name(xml);
}

// Shared by access points and global settings. A switch that is absent or 0 passes whatever the
// server field holds; otherwise the server must both be flagged present and have text.
int syslog_server_check(int session, bool has_switch, int enabled, bool has_server, const mgmt_text &server) {
    if (!has_switch || enabled == 0) return 0;
    if (has_server && kit::has_text(server)) return 0;
    return kit::refuse(session, 473, "You must enter the Syslog server IP address.");
}

// The name comes first and the serial second, matching the order of the placeholders; the callers
// get them from different lookups and must keep to it.
int same_serial(int session, const std::string &name, const std::string &serial) {
    return kit::refuse(session, 358, "Access point %s also has the same serial :%s.",
                       {kit::message_text(name), kit::message_text(serial)});
}

int ap_syslog_check(int session, const Ap_Type &ap) {
    return syslog_server_check(session, (ap.presence & AP_TYPE_HAS_ENABLE_SYSLOG_SERVER) != 0, ap.enable_syslog_server,
                               (ap.presence & AP_TYPE_HAS_SYSLOG_SERVER) != 0, ap.syslog_server);
}

// Looks for an access point of another name that holds this serial. With "a" stored under S1,
// sending "b" with S1 finds "a" and is refused, while sending "a" with S1 finds nothing. The final
// [1] keeps one name for the message.
int ap_serial_unique_check(int session, const Ap_Type &ap) {
    kit::built_xpath other = kit::xpath("(/profile/gateway-wireless-controller/ap-list/ap[name!={} and serial={}])[1]/name",
                                        kit::text_of(ap.name), kit::text_of(ap.serial));
    // A lookup that cannot be built is a failure, not a sign that the serial is free.
    if (!other) return kit::fail(session, "ap_list_validate: the serial number cannot be looked up");
    std::optional<std::string> name = svc::stored_text(other);
    if (!name) return 0;
    return same_serial(session, *name, kit::text_of(ap.serial));
}

// Handles an update, where the XPath leads to the access point as stored before the change. The
// serial identifies it and must stay equal; the name may change, provided no access point with a
// different serial already has it. Renaming S1 from "a" to "b" while "b" is stored with S2 is
// refused, and the message names "b" and S2.
int ap_rename_check(int session, const char *xpath, const Ap_Type &ap) {
    std::optional<std::string> stored_xml = kit::get(session, std::string(xpath));
    if (!stored_xml) return kit::fail(session, "ap_list_validate: the access point to update is not stored");
    kit::record<Ap_Type> stored(KIT_BINDING(gwc_ap), "ap");
    if (!stored.valid() || stored.decode(*stored_xml, session) != 0)
        return kit::fail(session, "ap_list_validate: the stored access point cannot be read");
    const std::string serial = kit::text_of(stored->serial);
    if (serial != kit::text_of(ap.serial)) return kit::refuse(session, 363, "Changing the serial number");
    kit::built_xpath other =
        kit::xpath("(/profile/gateway-wireless-controller/ap-list/ap[serial!={} and name={}])[1]/serial", serial,
                   kit::text_of(ap.name));
    if (!other) return kit::fail(session, "ap_list_validate: the access point name cannot be looked up");
    std::optional<std::string> other_serial = svc::stored_text(other);
    if (!other_serial) return 0;
    return same_serial(session, kit::text_of(ap.name), *other_serial);
}

// A whole list replaces the stored one: its access points are judged among
// themselves.
int ap_list_check(int session, const char *xml) {
    kit::fragment_record<Ap_List_Type> list(KIT_BINDING(gwc_ap_list), "ap-list", xml, session);
    if (list.status() != 0) return list.status();
    std::unordered_map<std::string, std::string> serials;  // serial -> first access point's name
    for (const Ap_Type *ap : kit::items<Ap_Type>(list->_elemList)) {
        if (ap == nullptr) return kit::fail(session, "ap_list_validate: an access point of the list is missing");
        if (ap_syslog_check(session, *ap) != 0) return -1;
        // emplace leaves an existing entry alone, so on a repeat the map still holds the first
        // access point. For "a" and then "b", both with S1, the refusal names "a" and S1.
        auto [at, added] = serials.emplace(kit::text_of(ap->serial), kit::text_of(ap->name));
        if (!added) return same_serial(session, at->second, at->first);
    }
    return 0;
}

// The null test must come first, since fragment_root reads the text. The root element then tells a
// whole list from a single access point, and the two are decoded with different bindings.
int ap_check(int session, const char *xpath, const char *xml) {
    if (xml == nullptr) return kit::fail(session, "ap_list_validate: the access point is missing");
    if (fragment_root(xml) == "ap-list") return ap_list_check(session, xml);
    kit::fragment_record<Ap_Type> ap(KIT_BINDING(gwc_ap), "ap", xml, session);
    if (ap.status() != 0) return ap.status();
    if (ap_syslog_check(session, *ap.get()) != 0) return -1;
    // Every operation other than an update takes the uniqueness lookup; a delete has already
    // returned in ap_list_validate.
    return kit::operation(session) == kit::OP_UPDATE ? ap_rename_check(session, xpath, *ap.get())
                                                     : ap_serial_unique_check(session, *ap.get());
}

// The radios of the stored access points by serial number, read once.
struct stored_radios {
    // Each flag records that an element of that name exists under the access point; its content is
    // not looked at.
    bool radio1 = false, radio2 = false;
};

// Builds the index that policy_domain_aps_check searches, straight from the nodes of the stored
// document without decoding records. Element names are compared exactly, and text or comment nodes
// are passed over.
std::unordered_map<std::string, stored_radios> stored_access_points() {
    std::unordered_map<std::string, stored_radios> out;
    kit::selection aps(kit::document(), kApItem);
    for (int i = 0; i < aps.size(); ++i) {
        std::string serial;
        bool has_serial = false;
        stored_radios radios;
        for (xmlNodePtr child = aps[i]->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE) continue;
            const std::string_view name(reinterpret_cast<const char *>(child->name));
            // The first serial element decides; later ones are ignored.
            if (!has_serial && name == "serial") {
                serial = svc::node_text(child);
                has_serial = true;
            }
            radios.radio1 = radios.radio1 || name == "radio1";
            radios.radio2 = radios.radio2 || name == "radio2";
        }
        // Without a serial there is no key under which a policy domain could refer to this access
        // point.
        if (!has_serial) continue;
        // Several access points of one serial: a radio of any of them counts.
        stored_radios &known = out[serial];
        // A new key starts with both flags false, so merging works for the first and for later
        // access points alike. If one entry for S1 has radio1 and another has radio2, both flags
        // end up true.
        known.radio1 = known.radio1 || radios.radio1;
        known.radio2 = known.radio2 || radios.radio2;
    }
    return out;
}

// Checks each access point and radio pair of one domain in three steps: the serial is stored, the
// radio exists there, and the pair has not been listed before. The first pair that fails decides
// the refusal.
int policy_domain_aps_check(int session, const Policy_Domain_Type &domain) {
    if (!(domain.presence & POLICY_DOMAIN_TYPE_HAS_AP_LIST)) return 0;
    const auto entries = kit::items<Policy_Domain_Type_ap_list_ap>(domain.ap_list._elemList);
    // Returning here spares the walk over all stored access points for a domain that lists none.
    if (entries.empty()) return 0;
    const std::unordered_map<std::string, stored_radios> aps = stored_access_points();
    std::unordered_set<std::string> keys;
    for (const Policy_Domain_Type_ap_list_ap *entry : entries) {
        if (entry == nullptr) break;
        const std::string serial = kit::text_of(entry->ap_serial), radio = kit::text_of(entry->ap_radio);
        auto found = aps.find(serial);
        if (found == aps.end())
            return kit::refuse(session, 362, "Access point with serial number :%s does not exist.",
                               {kit::message_text(serial)});
        // The radio1 flag is consulted for that exact name, and the radio2 flag for any other.
        if (!(radio == "radio1" ? found->second.radio1 : found->second.radio2))
            return kit::refuse(session, 361, "Radio setting '%s' is not configured for access point '%s'.",
                               {kit::message_text(radio), kit::message_text(serial)});
        // The key serves both as identity and as message text, for example "S1 with radio1". The
        // set belongs to one domain, so a pair repeated in another domain is not a repeat here.
        std::string key = serial + " with " + radio;
        if (!keys.insert(key).second)
            return kit::refuse(session, 360, "SSID %s is already added to access point %s.",
                               {kit::message_text(kit::text_of(domain.ssid_name)), kit::message_text(key)});
    }
    return 0;
}

int same_ssid(int session, const char *ssid) {
    return kit::refuse(session, 359, "Policy domain with same SSID %s already exists.\n", {kit::message_text(ssid)});
}

// Limited to additions: on an update the stored domain itself would match its own unchanged SSID.
int policy_domain_ssid_unique_check(int session, const Policy_Domain_Type &domain) {
    if (kit::operation(session) != kit::OP_ADD) return 0;
    kit::built_xpath same = kit::xpath("/profile/gateway-wireless-controller/policy-domain-list/policy-domain[ssid-name={}]",
                                       kit::text_of(domain.ssid_name));
    if (!same) return kit::fail(session, "policy_domain_list_validate: the SSID cannot be looked up");
    if (kit::first_node(same) == nullptr) return 0;
    return same_ssid(session, kit::text_of(domain.ssid_name));
}

// A whole list replaces the stored one: its domains are judged among
// themselves.
int policy_domain_list_check(int session, const char *xml) {
    kit::fragment_record<Policy_Domain_List_Type> list(KIT_BINDING(policy_domain_list), "policy-domain-list", xml,
                                                       session);
    if (list.status() != 0) return list.status();
    std::unordered_set<std::string> ssids;
    for (const Policy_Domain_Type *domain : kit::items<Policy_Domain_Type>(list->_elemList)) {
        if (domain == nullptr) return kit::fail(session, "policy_domain_list_validate: a policy domain of the list is missing");
        // insert reports a repeat through its second member, so one step both records the SSID and
        // tests it. The SSID is judged before the access points of the same domain.
        if (!ssids.insert(kit::text_of(domain->ssid_name)).second) return same_ssid(session, kit::text_of(domain->ssid_name));
        if (policy_domain_aps_check(session, *domain) != 0) return -1;
    }
    return 0;
}

// As with access points, null is ruled out before the root is read, and the root chooses between
// list and single domain. For a single domain the SSID is settled before its access points are
// examined.
int policy_domain_check(int session, const char *xml) {
    if (xml == nullptr) return kit::fail(session, "policy_domain_list_validate: the policy domain is missing");
    if (fragment_root(xml) == "policy-domain-list") return policy_domain_list_check(session, xml);
    kit::fragment_record<Policy_Domain_Type> domain(KIT_BINDING(policy_domain), "policy-domain", xml, session);
    if (domain.status() != 0) return domain.status();
    if (policy_domain_ssid_unique_check(session, *domain.get()) != 0) return -1;
    return policy_domain_aps_check(session, *domain.get());
}

int mac_limit(int session, const char *which) {
    return kit::refuse(session, 474, "You cannot add more than %d %s MAC Addresses.",
                       {static_cast<int>(kMacListLimit), which});
}

// Settles the syslog server first, then the sizes of both lists, then repeats among the denied
// addresses. The size tests come first, so the set below holds at most 256 addresses.
int gwc_global_settings_check(int session, const char *xml) {
    kit::fragment_record<Gwc_Global_Settings> settings(KIT_BINDING(gwc_global_settings), "global-settings", xml,
                                                       session);
    if (settings.status() != 0) return settings.status();
    const Gwc_Global_Settings &s = *settings.get();
    if (syslog_server_check(session, (s.presence & GWC_GLOBAL_SETTINGS_HAS_ENABLE_SYSLOG_SERVER) != 0,
                            s.enable_syslog_server, (s.presence & GWC_GLOBAL_SETTINGS_HAS_SYSLOG_SERVER) != 0,
                            s.syslog_server) != 0)
        return -1;
    const bool has_deny = (s.presence & GWC_GLOBAL_SETTINGS_HAS_STATIC_DENY_MAC_ACL) != 0;
    const auto denied = kit::items<Gwc_Global_Settings_static_deny_mac_acl_mac_entry>(s.static_deny_mac_acl._elemList);
    // The limit itself is allowed: 256 entries pass and 257 are refused. The list counts only when
    // its presence bit is set.
    if (has_deny && denied.size() > kMacListLimit) return mac_limit(session, "Denied");
    // Only the number of entries matters for this list, so the stored count is read directly.
    if ((s.presence & GWC_GLOBAL_SETTINGS_HAS_STATIC_ALLOW_MAC_ACL) &&
        s.static_allow_mac_acl._elemList.count > kMacListLimit)
        return mac_limit(session, "Allowed");
    if (!has_deny) return 0;
    std::unordered_set<std::string> addresses;
    for (const auto *entry : denied) {
        if (entry == nullptr) return kit::fail(session, "global_settings_validate: a denied MAC entry is missing");
        if (!addresses.insert(kit::text_of(entry->mac_address)).second)
            return kit::refuse(session, 71, "Duplicated mac address %s exists.",
                               {kit::message_text(kit::text_of(entry->mac_address))});
    }
    return 0;
}

}  // namespace

// The XPath is required because an update uses it to fetch the stored access point. A delete
// passes before the fragment is looked at, so it may come without one.
int ap_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr) return kit::fail(session, "ap_list_validate: the XPath is missing");
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    return ap_check(session, xpath, xml);
}

// The XPath is required but not handed on: the checks work from the fragment and the stored
// document.
int policy_domain_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr) return kit::fail(session, "policy_domain_list_validate: the XPath is missing");
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    return policy_domain_check(session, xml);
}

// Unlike the two validators above, a missing path or fragment passes here, and the operation is
// not consulted.
int global_settings_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr || xml == nullptr) return 0;
    return gwc_global_settings_check(session, xml);
}

}  // namespace validators

// The registered name is the one the section is known by, and it differs from the function's name;
// changing it here would detach the validator from its section.
KIT_REGISTER(ap_list_validator, kit::register_validator("ap-list", validators::ap_list_validate))
KIT_REGISTER(policy_domain_list_validator,
             kit::register_validator("policy-domain-list", validators::policy_domain_list_validate))
KIT_REGISTER(gwc_global_settings_validator,
             kit::register_validator("global-settings", validators::global_settings_validate))
