// Release 12.5.3: the abstract policies of the threat-detection host sensor
// name the service's hosts as destinations, and every IKE peer (and peer
// identity) gets an address group of its name for policies to refer to.
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/ike_policy_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/vpn/bovpn_gateway.h"

namespace conversion {
namespace {

using kit::text_of;

const char kHostSensorService[] = "QV-HZR-Host-Sensor";

// The hosts of the four threat-detection services, in the order they are
// added: the first service's EU, NA and AP hosts, the second's NA, EU, AP,
// the third's EU, NA, AP and the fourth's NA host.
const char *const kHostSensorHosts[] = {
    "eu.hzr-events.quorvane.com",  "na.hzr-events.quorvane.com",  "ap.hzr-events.quorvane.com",
    "na.hzr-agents.quorvane.com",  "eu.hzr-agents.quorvane.com",  "ap.hzr-agents.quorvane.com",
    "eu.hzr-updates.quorvane.com", "na.hzr-updates.quorvane.com", "ap.hzr-updates.quorvane.com",
    "na.hzr-console.quorvane.com",
};

// ---- host-sensor policies

bool is_any(const mgmt_text &text) { return std::strcmp(text_of(text), "Any") == 0; }

// 1 when the policy's destinations hold the host as a domain member for any
// user on any interface.
int abs_policy_has_domain_destination(const Abs_Policy_Type &policy, const char *host) {
    for (const Abs_Alias_Member_Type *member :
         kit::items<Abs_Alias_Member_Type>(policy.abs_to_alias_member_list._elemList)) {
        if (member->tag != ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE) continue;
        const Abs_Alias_Member_Type_group_1 &tuple = member->u.tuple;
        if (tuple.address.tag == ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DOMAIN &&
            std::strcmp(text_of(tuple.address.u.domain.domain), host) == 0 && is_any(tuple.user) &&
            is_any(tuple.interface))
            return 1;
    }
    return 0;
}

int add_hzr_host_destinations(int session, Abs_Policy_Type *policy) {
    if (policy == nullptr) return -1;
    for (const char *host : kHostSensorHosts) {
        if (abs_policy_has_domain_destination(*policy, host)) continue;
        auto *member = kit::item_new<Abs_Alias_Member_Type>(abs_alias_member_init);
        if (member == nullptr) return -1;
        member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE;
        Abs_Alias_Member_Type_group_1 &tuple = member->u.tuple;
        tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_DOMAIN;
        if (!kit::set_copy(tuple.user, "Any") || !kit::set_copy(tuple.interface, "Any") ||
            !kit::set_copy(tuple.address.u.domain.domain, host))
            return -1;
        if (kit::item_append(abs_alias_member_list_append, &policy->abs_to_alias_member_list, member) <= 0) return -1;
    }
    policy->presence |= ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    std::optional<std::string> xml = kit::encode_record(policy, KIT_BINDING(abs_policy), "abs-policy");
    if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(abs-policy).");
    // The public update: the abstract-policy row rebuilds the concrete policies.
    return kit::update(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", text_of(policy->name)),
                       *xml);
}

// True when a stored abstract policy of the decoded list uses the service.
bool host_sensor_policy_stored(const Abs_Policy_List_Type &list) {
    for (const Abs_Policy_Type *policy : kit::items<Abs_Policy_Type>(list._elemList))
        if (std::strcmp(text_of(policy->service), kHostSensorService) == 0) return true;
    return false;
}

// The caller's form of a policy ends its destinations at the first member
// whose user names no auth group, so writing the policy back loses that
// member and those after it: the caller is told which.
void report_unreadable_destinations(int session, const Abs_Policy_Type &policy, conversion_request *request) {
    if ((policy.presence & ABS_POLICY_TYPE_HAS_TO_ALIAS_LIST) == 0) return;
    std::string user;  // of the first member the read cannot turn back
    bool after = false;
    for (const mgmt_text *alias : kit::items<mgmt_text>(policy.to_alias_list._elemList)) {
        if (!user.empty()) {
            after = true;
            break;
        }
        xmlNodePtr members =
            kit::first_node(kit::xpath("/profile/alias-list/alias[name={}]/alias-member-list", text_of(*alias)));
        for (xmlNodePtr m = members != nullptr ? members->children : nullptr; m != nullptr; m = m->next) {
            if (m->type != XML_ELEMENT_NODE) continue;
            if (!user.empty()) {
                after = true;
                break;
            }
            xmlNodePtr u = element_child(m, "user");
            if (u == nullptr) continue;
            std::string text = node_content(u);
            if (text != "Any" &&
                !kit::exists(session, kit::xpath("/profile/auth-group-list/auth-group[name={}]", text)))
                user = std::move(text);
        }
    }
    if (user.empty()) return;
    kit::conversion_info_line(request, "The abstract policy '" + kit::message_text(text_of(policy.name)) +
                                           "' lost its destination whose user '" + kit::message_text(user) +
                                           "' names no authentication group" +
                                           (after ? ", and the destinations after it." : "."));
}

int update_hzr_host_sensor_policies(int session, conversion_request *request) {
    if (int result = require_section(session, request, "12.5.3", "abstract policy list", "/profile/abs-policy-list");
        result != 0)
        return result;
    {
        // The caller's form of every policy (each alias turned back into its
        // members) is read only when one of them is to be completed; a list
        // that does not decode is refused either way.
        kit::record<Abs_Policy_List_Type> stored(KIT_BINDING(abs_policy_list), "abs-policy-list");
        if (!stored.valid()) return -1;
        const int read = read_stored(session, std::string("/profile/abs-policy-list"), stored, session);
        if (read < 0) {
            kit::conversion_error(request, "ips failed in xml2c for abs-policy-list.");
            return read;
        }
        if (read == 0 || !host_sensor_policy_stored(*stored.get())) return 0;
        for (const Abs_Policy_Type *policy : kit::items<Abs_Policy_Type>(stored->_elemList))
            if (std::strcmp(text_of(policy->service), kHostSensorService) == 0)
                report_unreadable_destinations(session, *policy, request);
    }
    std::optional<std::string> stored = kit::get(session, std::string("/profile/abs-policy-list"));
    if (!stored) return -1;
    kit::record<Abs_Policy_List_Type> list(KIT_BINDING(abs_policy_list), "abs-policy-list");
    if (!list.valid()) return -1;
    if (int status = list.decode(*stored, session); status != 0) {
        kit::conversion_error(request, "ips failed in xml2c for abs-policy-list.");
        return status;
    }
    for (Abs_Policy_Type *policy : kit::items<Abs_Policy_Type>(list->_elemList)) {
        if (std::strcmp(text_of(policy->service), kHostSensorService) != 0) continue;
        // A policy left unwritten would stay half converted: the first
        // failure ends the step.
        if (int result = add_hzr_host_destinations(session, policy); result != 0) return result;
    }
    return 0;
}

// ---- IKE peer address groups

// Adds the group `name` of one host member unless "Any" or a group of that
// name exists; 0, or the add's result.
int add_peer_group(int session, const std::string &name, int kind, int property, conversion_request *request) {
    if (name == "Any" || objects::address_group_exists(session, name.c_str()) == 0) return 0;
    const int result = objects::address_group_add_single(session, name.c_str(), kind, name.c_str(), property);
    if (result != 0)
        kit::conversion_info_line(request, "The address group " + kit::message_text(name) +
                                               " of an IKE peer could not be added.");
    return result;
}

const char *peer_identity(const Ike_Policy_Type_peer_auth_choice &id) {
    switch (id.tag) {
        case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_IP_ADDR: return id.u.ip_addr.text;
        case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_DOMAIN_NAME: return id.u.domain_name.text;
        case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_USER_DOMAIN_NAME: return id.u.user_domain_name.text;
        case IKE_POLICY_TYPE_PEER_AUTH_CHOICE_TAG_X500_NAME: return id.u.x500_name.text;
        default: return nullptr;
    }
}

int add_ike_peer_address_groups(int session, conversion_request *request) {
    if (int result = require_section(session, request, "12.5.3", "IKE policy list", "/profile/ike-policy-list");
        result != 0)
        return result;
    // The list has no read handler: the stored node is what its public read
    // answers.
    kit::record<Ike_Policy_List_Type> list(KIT_BINDING(ike_policy_list), "ike-policy-list");
    if (!list.valid()) return -1;
    const int read = read_stored(session, std::string("/profile/ike-policy-list"), list, session);
    if (read == 0) return -1;
    if (read < 0) return kit::fail(session, "Failed to convert ike-policy-list object");
    for (const mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next) {
        const auto *policy = static_cast<const Ike_Policy_Type *>(node->data);
        if (policy == nullptr) {
            kit::error(session, kit::ERR_GENERAL, "Empty ike-policy node");
            break;
        }
        if (!kit::has_text(policy->peer_addr)) continue;
        const int property =
            (policy->presence & IKE_POLICY_TYPE_HAS_PROPERTY) && policy->property == 128 ? 128 : 16;
        const int kind = (policy->presence & IKE_POLICY_TYPE_HAS_ADDR_FAMILY) ? policy->addr_family : 1;
        const std::string peer = text_of(policy->peer_addr);
        // A group that cannot be added leaves the peer without one; the
        // configuration stays sound, so the walk ends and the step passes.
        if (add_peer_group(session, peer, kind, property, request) != 0) break;
        const int mask = policy->peer_auth.peer_auth_mask;
        const char *identity = peer_identity(policy->peer_auth.peer_id);
        if ((mask == 1 || mask == 32) && identity != nullptr && identity[0] != '\0' && peer != identity &&
            add_peer_group(session, identity, kind, property, request) != 0)
            break;
    }
    return 0;
}

}  // namespace

int convert_step_12_5_3(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = update_hzr_host_sensor_policies(session, request); result != 0) return result;
    return add_ike_peer_address_groups(session, request);
}

}  // namespace conversion

KIT_REGISTER(step_12_5_3, conversion::register_step("12.5.3", conversion::convert_step_12_5_3))
