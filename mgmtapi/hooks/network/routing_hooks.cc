// Dynamic routing and multicast: enabling a protocol lets its packets reach
// the appliance through an allow policy (and, for RIPng, its service). The
// hooks only enable or add; switching a protocol off leaves its policy.
#include "mgmtapi/hooks/network/routing_hooks.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/dynamic_routing.h"
#include "mgmtapi/bindings/multicast.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {

namespace {

const char *const kPolicyList = "/profile/abs-policy-list";
const char *const kServiceList = "/profile/service-list";
const char *const kMulticast = "/profile/system-parameters/multicast";
const char *const kAppliance = "Kelbryn";
const char *const kAnyName = "Any";
const char *const kAnyMulticast = "Any-Multicast";
const int kRipng = 4;

// true_false members: 0 is "true", 1 is "false".
const uint16_t kTrue = 0, kFalse = 1;

// A member of a built-in policy's list: an alias by name, or an address of
// user "Any" on an interface.
struct member_def {
    const char *alias;      // set for an alias-name member
    const char *address;    // "a.b.c.d", "a.b.c.d/n" or an IPv6 text
    const char *interface;  // of an address member
};

struct policy_def {
    const char *name;
    const char *service;
    const char *from;
    member_def to[4];  // ended by an empty entry
};

const policy_def kRip = {"DR-RIP-Allow", "RIP", kAnyName,
                         {{nullptr, "224.0.0.9", kAppliance}, {kAppliance, nullptr, nullptr}, {}}};
const policy_def kOspf = {"DR-OSPF-Allow", "OSPF", kAnyName,
                          {{nullptr, "224.0.0.5", kAppliance},
                           {nullptr, "224.0.0.6", kAppliance},
                           {kAppliance, nullptr, nullptr},
                           {}}};
const policy_def kBgp = {"DR-BGP-Allow", "BGP", kAnyName, {{kAppliance, nullptr, nullptr}, {}}};
const policy_def kRipngPolicy = {"DR-RIPng-Allow", "RIPng", kAnyName,
                                 {{nullptr, "FF02::9", kAppliance}, {kAppliance, nullptr, nullptr}, {}}};
const policy_def kOspf6 = {"DR-OSPFv3-Allow", "OSPF", kAnyName,
                           {{nullptr, "FF02::5", kAppliance},
                            {nullptr, "FF02::6", kAppliance},
                            {kAppliance, nullptr, nullptr},
                            {}}};
const policy_def kIgmp = {"MR-IGMP-Allow", "IGMP", kAnyMulticast, {{nullptr, "224.0.0.0/24", kAnyName}, {}}};
const policy_def kPim = {"MR-PIM-Allow", "PIM", kAnyMulticast,
                         {{nullptr, "224.0.0.13", kAnyName},
                          {kAppliance, nullptr, nullptr},
                          {kAnyMulticast, nullptr, nullptr},
                          {}}};

// The built-in policy of a protocol type and the stored policy that stands
// for it: found by service where any policy of the user's serves, by name
// where the service is shared (OSPF and OSPFv3).
struct protocol_def {
    const policy_def *policy;
    bool by_service;
};
std::optional<protocol_def> protocol_of(int type) {
    switch (type) {
    case 1: return protocol_def{&kRip, true};
    case 2: return protocol_def{&kOspf, false};
    case 3: return protocol_def{&kBgp, true};
    case 4: return protocol_def{&kRipngPolicy, true};
    case 5: return protocol_def{&kOspf6, false};
    default: return std::nullopt;
    }
}

std::optional<std::string> read(int session, kit::write_mode mode, const kit::built_xpath &xpath) {
    return mode == kit::write_mode::PUBLIC ? kit::get(session, xpath) : kit::get_direct(session, xpath);
}

int failed(int session, const char *format, const std::string &name) {
    kit::error(session, kit::ERR_GENERAL, format, kit::message_text(name, 64).c_str());
    return -1;
}

// The name child of a stored policy's text, for its messages.
std::string name_in(const std::string &text) {
    kit::owned_doc doc = kit::parse(text);
    if (!doc) return "";
    for (xmlNodePtr child = xmlDocGetRootElement(doc.get())->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(child->name), "name") != 0)
            continue;
        xmlChar *content = xmlNodeGetContent(child);
        std::string name = content ? reinterpret_cast<const char *>(content) : "";
        xmlFree(content);
        return name;
    }
    return "";
}

// Sets `enabled` of a stored policy (its text as read) and writes it back.
int policy_enable(int session, const std::string &text, kit::write_mode mode) {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid()) return failed(session, "Failed to convert policy:%s to c", name_in(text));
    if (int rc = policy.decode(text); rc != 0) {
        failed(session, "Failed to convert policy:%s to c", name_in(text));
        return rc;
    }
    // An enabled policy is left as it is stored.
    if (policy->enabled == kTrue) return 0;
    const std::string name = kit::text_of(policy->name);
    policy->enabled = kTrue;
    std::optional<std::string> xml = policy.encode();
    if (!xml) return failed(session, "Failed to convert policy:%s to xml string", name);
    if (kit::update(session, mode, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", name), *xml) != 0)
        return failed(session, "Failed to update policy:%s", name);
    return 0;
}

// Appends a member of user "Any" at an address ("a.b.c.d/n" a network, an
// IPv4 or IPv6 host otherwise) on an interface.
int address_member_add(Abs_Alias_Member_List_Type *list, const char *address, const char *interface) {
    auto *member = kit::item_new<Abs_Alias_Member_Type>(abs_alias_member_init);
    if (member == nullptr) return -1;
    member->tag = ABS_ALIAS_MEMBER_TYPE_TAG_TUPLE;
    Abs_Alias_Member_Type_group_1 &tuple = member->u.tuple;
    if (!kit::set_copy(tuple.user, kAnyName) || !kit::set_copy(tuple.interface, interface)) return -1;
    const std::string text = address;
    const size_t slash = text.find('/');
    bool copied;
    if (slash != std::string::npos) {
        tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_NETWORK;
        copied = kit::set_copy(tuple.address.u.network.ip_network_addr, text.substr(0, slash));
        tuple.address.u.network.ip_mask = static_cast<uint16_t>(std::strtol(text.c_str() + slash + 1, nullptr, 10));
    } else if (text.find(':') != std::string::npos) {
        tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_HOST_IP6_ADDR;
        copied = kit::set_copy(tuple.address.u.host_ip6_addr, text);
    } else {
        tuple.address.tag = ABS_ALIAS_MEMBER_TYPE_GROUP_1_CHOICE_TAG_HOST_IP_ADDR;
        copied = kit::set_copy(tuple.address.u.host_ip_addr, text);
    }
    if (!copied) return -1;
    return kit::list_append(abs_alias_member_list_append, list, member) > 0 ? 0 : -1;
}

// The built-in policy of the table row under `name`, encoded.
std::optional<std::string> policy_build(const policy_def &def, const std::string &name) {
    kit::record<Abs_Policy_Type> policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), name.c_str(), def.service) != 0) return std::nullopt;
    policy->settings.apply_one_to_one_nat_rules = kFalse;
    policy->settings.apply_dnat_global = kFalse;
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    if (policy_member_list_add(&policy->abs_from_alias_member_list, def.from) != 0) return std::nullopt;
    for (const member_def *m = def.to; m->alias != nullptr || m->address != nullptr; ++m) {
        int rc = m->alias != nullptr ? policy_member_list_add(&policy->abs_to_alias_member_list, m->alias)
                                     : address_member_add(&policy->abs_to_alias_member_list, m->address, m->interface);
        if (rc != 0) return std::nullopt;
    }
    return policy.encode();
}

// Adds the built-in policy of a routing protocol, under a unique name when
// its base name is taken by a policy that does not stand for it.
int dynamic_routing_policy_add(int session, const policy_def &def, kit::write_mode mode) {
    std::string name = def.name;
    if (kit::get(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", def.name))) {
        std::optional<std::string> unique = objects::unique_name(session, kPolicyList, def.name, nullptr);
        if (!unique) return failed(session, "Failed to get a unique name for policy:%s", def.name);
        name = *unique;
    }
    std::optional<std::string> xml = policy_build(def, name);
    if (!xml) return failed(session, "Failed to convert policy:%s to xml string", name);
    if (kit::add(session, mode, kPolicyList, *xml, -1) != 0) return failed(session, "Failed to add policy:%s", name);
    return 0;
}

// The service "RIPng" for an enabled RIPng entry, when none is stored.
int dynamic_routing_service_ensure(int session, const Routing_Protocol_List_Type_routing_protocol *protocol,
                                   kit::write_mode mode) {
    if (protocol == nullptr || protocol->protocol_enabled == 0 || protocol->protocol_type != kRipng) return 0;
    if (read(session, mode, kit::xpath("/profile/service-list/service[name={}]", "RIPng"))) return 0;
    return ripng_service_add(session, kRipng, mode);
}

int dynamic_routing_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return kit::fail(session, "pointer is null");
    kit::record<Dynamic_Routing_Type> routing(KIT_BINDING(dynamic_routing), "dynamic-routing");
    if (!routing.valid()) return kit::fail(session, "Failed to convert xml string to c structure dynamic-routing");
    if (int rc = routing.decode(*xml, session); rc != 0) return rc;
    if (routing->dynamic_routing_enabled == 0) {
        kit::error(session, kit::ERR_GENERAL, "Dynamic routing is disabled");
        return 0;
    }
    for (auto *protocol : kit::items<Routing_Protocol_List_Type_routing_protocol>(routing->routing_protocol_list._elemList)) {
        if (int rc = dynamic_routing_service_ensure(session, protocol, kit::write_mode::PUBLIC); rc != 0) return rc;
        if (int rc = dynamic_routing_policy_ensure(session, protocol, kit::write_mode::PUBLIC); rc != 0) return rc;
    }
    return 0;
}

int multicast_update_cb(int session, const char *xpath, char **xml) {
    if (xpath == nullptr || xml == nullptr || *xml == nullptr) return kit::fail(session, "invalid arguments");
    // The section itself, whatever part of it the XPath names: a second
    // section is never made.
    if (!kit::exists(session, std::string(kMulticast)) &&
        kit::add_if_absent(session, "/profile/system-parameters", kMulticast, "<multicast/>") != 0)
        return failed(session, "failed to create node for %s", xpath);
    kit::record<Multicast_Type> multicast(KIT_BINDING(multicast), "multicast");
    if (!multicast.valid()) return kit::fail(session, "Failed to convert xml string to c structure multicast");
    if (int rc = multicast.decode(*xml, session); rc != 0) return rc;
    if (multicast->enabled == 0) {
        kit::error(session, kit::ERR_GENERAL, "Multicast routing is disabled");
        return 0;
    }
    for (const policy_def *def : {&kIgmp, &kPim}) {
        std::optional<std::string> stored =
            kit::get(session, kit::xpath("/profile/abs-policy-list/abs-policy[name={}]", def->name));
        int rc = stored ? policy_enable(session, *stored, kit::write_mode::PUBLIC)
                        : dynamic_routing_policy_add(session, *def, kit::write_mode::PUBLIC);
        if (rc != 0) return rc;
    }
    return 0;
}

}  // namespace

int ripng_service_add(int session, int protocol_type, kit::write_mode mode) {
    if (protocol_type != kRipng) return 0;
    static const char *const kService =
        "<service><name>RIPng</name><property>2</property><service-item><member><type>1</type>"
        "<protocol>17</protocol><server-port>521</server-port></member></service-item>"
        "<idle-timeout>0</idle-timeout></service>";
    if (kit::add(session, mode, kServiceList, kService, -1) != 0)
        return kit::fail(session, "Failed to add service:RIPng");
    return 0;
}

int dynamic_routing_policy_ensure(int session, const Routing_Protocol_List_Type_routing_protocol *protocol,
                                  kit::write_mode mode) {
    if (protocol == nullptr || protocol->protocol_enabled == 0) return 0;
    std::optional<protocol_def> def = protocol_of(protocol->protocol_type);
    if (!def) {
        kit::error(session, kit::ERR_GENERAL, "Unknown routing protocol type %d", protocol->protocol_type);
        return -1;
    }
    kit::built_xpath lookup =
        def->by_service ? kit::xpath("/profile/abs-policy-list/abs-policy[service={}][1]", def->policy->service)
                        : kit::xpath("/profile/abs-policy-list/abs-policy[name={}][1]", def->policy->name);
    std::optional<std::string> stored = read(session, mode, lookup);
    return stored ? policy_enable(session, *stored, mode) : dynamic_routing_policy_add(session, *def->policy, mode);
}

KIT_REGISTER(routing_hook_rows,
             kit::register_hook({"/profile/system-parameters/dynamic-routing", nullptr, nullptr, nullptr,
                                 dynamic_routing_update_cb}) &&
                 kit::register_hook({kMulticast, nullptr, nullptr, nullptr, multicast_update_cb}));

}  // namespace hooks
