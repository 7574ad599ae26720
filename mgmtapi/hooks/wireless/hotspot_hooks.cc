// Hotspots keep their dependent objects in step: the policy that lets the
// hotspot users out ("Allow Hotspot-Users"), the policies, service and alias
// that reach an external authentication server, and the auth group of each
// hotspot that is on. All of them are written with the public operations so
// that their own rows, the validators and the change log apply; a failure
// anywhere fails the caller's whole call and the journal takes every write
// back. The shared secret of an external hotspot is stored enciphered.
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"

#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/abs_alias_list.h"
#include "mgmtapi/bindings/abs_policy_list.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/hotspot_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/vpn_builders.h"

namespace hooks {
namespace {

const char *const kUsersPolicy = "Allow Hotspot-Users";
const char *const kWebServer = "Allow External Web Server";
const char *const kSessionMgmt = "Allow Hotspot Session Mgmt";
const char *const kAnyExternal = "Any-External";
const char *const kAppliance = "Kelbryn";
const char *const kGroupSuffix = "-Hotspot-Users";
const char *const kPolicyItem = "/profile/abs-policy-list/abs-policy[name={}]";
const char *const kServiceItem = "/profile/service-list/service[name={}]";
const char *const kAliasItem = "/profile/abs-alias-list/abs-alias[name={}]";
const char *const kPolicyList = "/profile/abs-policy-list";
// URL hosts are held in texts of this many bytes at most.
const size_t kHostMax = 255;
// The group kind whose member is a group of users.
const int kMembershipGroup = 2;

using policy_record = kit::record<Abs_Policy_Type>;

std::string shown(const char *name) { return kit::message_text(name ? name : ""); }

bool wireless_on(const Hotspot_Type &hotspot) {
    return (hotspot.presence & HOTSPOT_TYPE_HAS_WIRELESS_HOTSPOT) &&
           (hotspot.wireless_hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_ENABLED) &&
           hotspot.wireless_hotspot.enabled != 0;
}
bool has_external(const Hotspot_Type &hotspot) {
    return (hotspot.presence & HOTSPOT_TYPE_HAS_WIRELESS_EXTERNAL_HOTSPOT) != 0;
}
bool external_on(const Hotspot_Type &hotspot) {
    return has_external(hotspot) && hotspot.wireless_external_hotspot.enabled != 0;
}

std::string content_of(xmlNodePtr node) {
    xmlChar *content = xmlNodeGetContent(node);
    std::string text = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

// The first stored interface (in document order) one of whose items holds
// a part with the device name, or nullptr.
xmlNodePtr interface_holding(const char *device) {
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return nullptr;
    for (xmlNodePtr list = root->children; list != nullptr; list = list->next) {
        if (!kit::plain_element(list, "interface-list")) continue;
        for (xmlNodePtr interface = list->children; interface != nullptr; interface = interface->next) {
            if (!kit::plain_element(interface, "interface")) continue;
            for (xmlNodePtr items = interface->children; items != nullptr; items = items->next) {
                if (!kit::plain_element(items, "if-item-list")) continue;
                for (xmlNodePtr item = items->children; item != nullptr; item = item->next) {
                    if (!kit::plain_element(item, "item")) continue;
                    for (xmlNodePtr part = item->children; part != nullptr; part = part->next) {
                        if (part->type != XML_ELEMENT_NODE) continue;
                        for (xmlNodePtr dev = part->children; dev != nullptr; dev = dev->next)
                            if (kit::plain_element(dev, "if-dev-name") && content_of(dev) == device) return interface;
                    }
                }
            }
        }
    }
    return nullptr;
}

// The name of the interface a device name stands for; nullopt, with the
// reason, when no interface has that device. The stored name is read as it
// stands, by a walk of the interfaces: the interface object's dispatched
// read would decode every interface for one name.
std::optional<std::string> interface_of(int session, const char *device) {
    std::optional<std::string> name;
    if (xmlNodePtr interface = device ? interface_holding(device) : nullptr)
        for (xmlNodePtr c = interface->children; c != nullptr && !name; c = c->next)
            if (kit::plain_element(c, "name")) name = content_of(c);
    if (!name || name->empty()) {
        kit::error(session, kit::ERR_GENERAL, "No interface has the device name %s", shown(device).c_str());
        return std::nullopt;
    }
    return name;
}

// ---- "Allow Hotspot-Users" --------------------------------------------------------

// B1: the stored policy, or a new one with its defaults.
int users_policy_read(int session, policy_record &policy, bool &exists) {
    if (!policy.valid()) return kit::fail(session, "Failed to allocate the policy Allow Hotspot-Users");
    std::optional<std::string> stored = kit::get(session, kit::xpath(kPolicyItem, kUsersPolicy));
    exists = stored.has_value();
    if (exists) {
        if (int status = policy.decode(*stored, session); status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert the policy %s to a structure", kUsersPolicy);
            return status;
        }
        return 0;
    }
    if (abs_policy_defaults_set(policy.get(), kUsersPolicy, "Any") != 0)
        return kit::fail(session, "Failed to allocate the policy Allow Hotspot-Users");
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY;
    return 0;
}

int users_policy_write(int session, const policy_record &policy, bool exists) {
    std::optional<std::string> xml = policy.encode();
    if (!xml) return kit::fail(session, "Failed to convert the policy Allow Hotspot-Users to xml");
    int status = exists ? kit::update(session, kit::xpath(kPolicyItem, kUsersPolicy), *xml)
                        : kit::add(session, kPolicyList, *xml, -1);
    if (status != 0)
        kit::error(session, kit::ERR_GENERAL, exists ? "Failed to update policy:%s" : "Failed to add policy:%s",
                   kUsersPolicy);
    return status;
}

int users_policy_remove(int session) {
    kit::built_xpath item = kit::xpath(kPolicyItem, kUsersPolicy);
    if (!kit::get(session, item)) return 0;
    if (kit::remove(session, item) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to delete policy:%s", kUsersPolicy);
        return -1;
    }
    return 0;
}

// The interfaces of an if-name-list as alias-name members of `members`.
int interfaces_add(int session, Abs_Alias_Member_List_Type *members, const If_Name_List_Type &devices) {
    for (const mgmt_text *device : kit::items<mgmt_text>(devices._elemList)) {
        std::optional<std::string> name = interface_of(session, device->text);
        if (!name) return -1;
        if (policy_member_list_add(members, name->c_str()) != 0)
            return kit::fail(session, "Failed to add an interface to a hotspot policy");
    }
    return 0;
}

int any_external_add(int session, policy_record &policy) {
    policy->presence |= ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    if (policy_member_list_add(&policy->abs_to_alias_member_list, kAnyExternal) != 0)
        return kit::fail(session, "Failed to add Any-External to the policy Allow Hotspot-Users");
    return 0;
}

// B2: the interfaces join the policy (made when missing). A stored policy
// that already holds every member is not written again.
int users_policy_join(int session, const If_Name_List_Type &devices) {
    policy_record policy(KIT_BINDING(abs_policy), "abs-policy");
    bool exists = false;
    if (int status = users_policy_read(session, policy, exists); status != 0) return status;
    const size_t before = policy->abs_from_alias_member_list._elemList.count +
                          policy->abs_to_alias_member_list._elemList.count;
    if (int status = any_external_add(session, policy); status != 0) return status;
    policy->presence |= ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
    if (int status = interfaces_add(session, &policy->abs_from_alias_member_list, devices); status != 0)
        return status;
    if (exists && policy->abs_from_alias_member_list._elemList.count + policy->abs_to_alias_member_list._elemList.count ==
                      before)
        return 0;
    return users_policy_write(session, policy, exists);
}

// Removes every alias-name member named `alias`; the count removed.
int members_drop(Abs_Alias_Member_List_Type &members, const std::string &alias) {
    int removed = 0;
    mgmt_list &list = members._elemList;
    for (mgmt_list_node *node = list.head; node != nullptr;) {
        mgmt_list_node *next = node->next;
        auto *member = static_cast<const Abs_Alias_Member_Type *>(node->data);
        if (member != nullptr && member->tag == ABS_ALIAS_MEMBER_TYPE_TAG_ALIAS_NAME &&
            alias == kit::text_of(member->u.alias_name)) {
            (node->prev ? node->prev->next : list.head) = node->next;
            (node->next ? node->next->prev : list.tail) = node->prev;
            --list.count;
            ++removed;
        }
        node = next;
    }
    return removed;
}

// The device names of the stored hotspot's if-name-lists, in order; nullopt
// (with the reason) when one does not decode.
std::optional<std::vector<std::string>> stored_devices(int session, const char *hotspot) {
    auto lists = kit::read_records<If_Name_List_Type>(
        kit::xpath("/profile/hotspot-list/hotspot[name={}]/*/if-name-list", hotspot), KIT_BINDING(if_name_list),
        "if-name-list", session);
    if (!lists) {
        kit::error(session, kit::ERR_GENERAL, "Failed to read the interfaces of hotspot %s", shown(hotspot).c_str());
        return std::nullopt;
    }
    std::vector<std::string> devices;
    for (auto &list : *lists)
        for (const mgmt_text *device : kit::items<mgmt_text>((*list)->_elemList))
            devices.emplace_back(kit::text_of(*device));
    return devices;
}

// B3: the stored hotspot's interfaces leave the policy, which goes when
// no interface is left.
int users_policy_leave(int session, const char *hotspot) {
    std::optional<std::vector<std::string>> devices = stored_devices(session, hotspot);
    if (!devices) return -1;
    if (devices->empty()) return 0;
    if (!kit::get(session, kit::xpath(kPolicyItem, kUsersPolicy))) return 0;
    policy_record policy(KIT_BINDING(abs_policy), "abs-policy");
    bool exists = false;
    if (int status = users_policy_read(session, policy, exists); status != 0) return status;
    for (const std::string &device : *devices) {
        std::optional<std::string> name = interface_of(session, device.c_str());
        if (!name) return -1;
        members_drop(policy->abs_from_alias_member_list, *name);
    }
    if (policy->abs_from_alias_member_list._elemList.count > 0) return users_policy_write(session, policy, true);
    return users_policy_remove(session);
}

// B4: the stored interfaces that the new list no longer names leave the
// policy.
int users_policy_prune(int session, const char *hotspot, const If_Name_List_Type &kept) {
    std::optional<std::vector<std::string>> devices = stored_devices(session, hotspot);
    if (!devices) return -1;
    if (devices->empty()) return 0;
    policy_record policy(KIT_BINDING(abs_policy), "abs-policy");
    bool exists = false;
    if (int status = users_policy_read(session, policy, exists); status != 0) return status;
    if (!exists) return kit::fail(session, "The policy Allow Hotspot-Users does not exist");
    std::unordered_set<std::string> staying;
    for (const mgmt_text *device : kit::items<mgmt_text>(kept._elemList)) staying.insert(kit::text_of(*device));
    int removed = 0;
    for (const std::string &device : *devices) {
        if (staying.count(device) != 0) continue;
        std::optional<std::string> name = interface_of(session, device.c_str());
        if (!name) return -1;
        removed += members_drop(policy->abs_from_alias_member_list, *name);
    }
    return removed > 0 ? users_policy_write(session, policy, true) : 0;
}

// ---- The external web server's objects ------------------------------------------------

struct web_server {
    std::string auth_host, failure_host;
    int auth_port = 0, failure_port = 0;
};

int url_parts(int session, const char *element, const mgmt_text &url, std::string &host, int &port) {
    const char *text = kit::text_of(url);
    std::vector<char> buffer(std::strlen(text) + 1);
    if (url_split_host_port(text, buffer.data(), buffer.size(), &port) != 0) {
        kit::error(session, kit::ERR_GENERAL, "The %s of an external hotspot must be an http:// or https:// URL",
                   element);
        return -1;
    }
    host = buffer.data();
    if (host.size() > kHostMax) {
        kit::error(session, kit::ERR_GENERAL, "The host of an external hotspot URL is longer than %zu bytes",
                   kHostMax);
        return -1;
    }
    return 0;
}

int web_server_of(int session, const Wireless_External_Hotspot_Type &external, web_server &server) {
    if (url_parts(session, "authentication-url", external.authentication_url, server.auth_host, server.auth_port) != 0)
        return -1;
    return url_parts(session, "failure-url", external.failure_url, server.failure_host, server.failure_port);
}

// The hosts of both URLs (the second when it differs) as address members:
// a dotted IPv4 host address is a host, anything else a domain.
int hosts_add(int session, Abs_Alias_Member_List_Type *list, const web_server &server) {
    for (const std::string *host : {&server.auth_host, &server.failure_host}) {
        if (host == &server.failure_host && *host == server.auth_host) break;
        int status = web_host_member_list_add(list, host->c_str());
        if (status != 0) return kit::fail(session, "Failed to add a host of the external hotspot server");
    }
    return 0;
}

// The public update at the object's place when its row finds it, else the
// public add to its list. Asked as existence, not read: a read of nothing
// leaves its reason, and an add that succeeds leaves none.
int put_object(int session, const char *pattern, const char *list, const std::string &xml) {
    kit::built_xpath item = kit::xpath(pattern, kWebServer);
    int status = kit::object_exists(session, item) ? kit::update(session, item, xml) : kit::add(session, list, xml, -1);
    if (status != 0) kit::error(session, kit::ERR_GENERAL, "Failed to write %s", kWebServer);
    return status;
}

int web_service_put(int session, const web_server &server) {
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (!service.valid() || !kit::set_copy(service->name, kWebServer))
        return kit::fail(session, "Failed to allocate the service Allow External Web Server");
    service->property = 0;
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_PROPERTY | SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
    if (service_add_tcp_port(service.get(), server.auth_port) != 0 ||
        (server.failure_port != server.auth_port && service_add_tcp_port(service.get(), server.failure_port) != 0))
        return kit::fail(session, "Failed to add a port to the service Allow External Web Server");
    std::optional<std::string> xml = service.encode();
    if (!xml) return kit::fail(session, "Failed to convert the service Allow External Web Server to xml");
    return put_object(session, kServiceItem, "/profile/service-list", *xml);
}

int web_alias_put(int session, const web_server &server) {
    kit::record<Abs_Alias_Type> alias(KIT_BINDING(abs_alias), "abs-alias");
    if (!alias.valid() || !kit::set_copy(alias->name, kWebServer) || !kit::set_copy(alias->description, ""))
        return kit::fail(session, "Failed to allocate the alias Allow External Web Server");
    alias->property = 0;
    if (int status = hosts_add(session, &alias->abs_alias_member_list, server); status != 0) return status;
    std::optional<std::string> xml = alias.encode();
    if (!xml) return kit::fail(session, "Failed to convert the alias Allow External Web Server to xml");
    return put_object(session, kAliasItem, "/profile/abs-alias-list", *xml);
}

int policy_add(int session, const policy_record &policy, const char *name) {
    std::optional<std::string> xml = policy.encode();
    if (!xml) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert the policy %s to xml", name);
        return -1;
    }
    if (kit::add(session, kPolicyList, *xml, -1) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to add policy:%s", name);
        return -1;
    }
    return 0;
}

// B6: service, alias and policy from the hotspot's interfaces to the server.
// A hotspot on no interface lets nobody reach the server: a policy from no
// source cannot be written, so there is none until interfaces are named.
int web_server_create(int session, const Wireless_External_Hotspot_Type &external) {
    if (kit::get(session, kit::xpath(kPolicyItem, kWebServer))) return 0;
    web_server server;
    if (web_server_of(session, external, server) != 0) return -1;
    if (int status = web_service_put(session, server); status != 0) return status;
    if (int status = web_alias_put(session, server); status != 0) return status;
    if (!(external.presence & WIRELESS_EXTERNAL_HOTSPOT_TYPE_HAS_IF_NAME_LIST) ||
        external.if_name_list._elemList.count == 0)
        return 0;
    policy_record policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), kWebServer, kWebServer) != 0)
        return kit::fail(session, "Failed to allocate the policy Allow External Web Server");
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    if (int status = hosts_add(session, &policy->abs_to_alias_member_list, server); status != 0) return status;
    if (int status = interfaces_add(session, &policy->abs_from_alias_member_list, external.if_name_list);
        status != 0)
        return status;
    return policy_add(session, policy, kWebServer);
}

// B7: the policy from the server to the appliance.
int session_mgmt_create(int session, const Wireless_External_Hotspot_Type &external) {
    if (kit::get(session, kit::xpath(kPolicyItem, kSessionMgmt))) return 0;
    web_server server;
    if (web_server_of(session, external, server) != 0) return -1;
    policy_record policy(KIT_BINDING(abs_policy), "abs-policy");
    if (!policy.valid() || abs_policy_defaults_set(policy.get(), kSessionMgmt, kSessionMgmt) != 0)
        return kit::fail(session, "Failed to allocate the policy Allow Hotspot Session Mgmt");
    policy->presence |= ABS_POLICY_TYPE_HAS_PROPERTY | ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST |
                        ABS_POLICY_TYPE_HAS_ABS_TO_ALIAS_MEMBER_LIST;
    if (int status = hosts_add(session, &policy->abs_from_alias_member_list, server); status != 0) return status;
    if (policy_member_list_add(&policy->abs_to_alias_member_list, kAppliance) != 0)
        return kit::fail(session, "Failed to add Kelbryn to the policy Allow Hotspot Session Mgmt");
    return policy_add(session, policy, kSessionMgmt);
}

// The public delete of an object its row finds (asked as in put_object).
int remove_found(int session, const char *pattern, const char *name) {
    kit::built_xpath item = kit::xpath(pattern, name);
    if (!kit::object_exists(session, item)) return 0;
    if (kit::remove(session, item) != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to delete %s", name);
        return -1;
    }
    return 0;
}

// B5.
int web_server_clean(int session) {
    if (int status = remove_found(session, kPolicyItem, kWebServer); status != 0) return status;
    if (int status = remove_found(session, kServiceItem, kWebServer); status != 0) return status;
    if (int status = remove_found(session, kAliasItem, kWebServer); status != 0) return status;
    return remove_found(session, kPolicyItem, kSessionMgmt);
}

// ---- Users group, secret ------------------------------------------------------------

std::string group_name(const char *hotspot) {
    return hotspot != nullptr ? std::string(hotspot) + kGroupSuffix : std::string("Hotspot-Users");
}

// B8: the group follows the hotspot's switch.
int users_group_sync(int session, const Hotspot_Type &hotspot) {
    const char *name = kit::text_of(hotspot.name);
    const bool stored_on =
        kit::exists(session, kit::xpath("/profile/hotspot-list/hotspot[name={}]/wireless-hotspot[enabled=1]", name)) ||
        kit::exists(session,
                    kit::xpath("/profile/hotspot-list/hotspot[name={}]/wireless-external-hotspot[enabled=1]", name));
    const bool new_on = wireless_on(hotspot) || external_on(hotspot);
    if (new_on && !stored_on) return hotspot_users_group_add(session, name);
    if (stored_on && !new_on) return hotspot_users_group_delete(session, name);
    return 0;
}

int secret_crypt(int session, Hotspot_Type &hotspot, kit::cipher_direction direction) {
    if (!has_external(hotspot)) return 0;
    mgmt_text &secret = hotspot.wireless_external_hotspot.secret;
    if (!kit::has_text(secret)) return 0;
    std::optional<std::string> converted = kit::password_crypt(secret.text, direction);
    if (!converted || !kit::set_copy(secret, *converted)) {
        kit::error(session, kit::ERR_GENERAL,
                   direction == kit::ENCIPHER ? "Failed to encipher the secret of hotspot %s"
                                              : "Failed to decipher the secret of hotspot %s",
                   shown(kit::text_of(hotspot.name)).c_str());
        return -1;
    }
    secret.cdata = 0;
    return 0;
}

// ---- Upkeep ---------------------------------------------------------------------------

int hotspot_upkeep(int session, const Hotspot_Type &hotspot) {
    const char *name = kit::text_of(hotspot.name);
    if (has_external(hotspot)) {
        const Wireless_External_Hotspot_Type &external = hotspot.wireless_external_hotspot;
        if (int status = web_server_clean(session); status != 0) return status;
        if (int status = users_policy_leave(session, name); status != 0) return status;
        if (external.enabled != 0) {
            if (int status = web_server_create(session, external); status != 0) return status;
            if (int status = session_mgmt_create(session, external); status != 0) return status;
            if (external.presence & WIRELESS_EXTERNAL_HOTSPOT_TYPE_HAS_IF_NAME_LIST)
                if (int status = users_policy_join(session, external.if_name_list); status != 0) return status;
        }
    } else if (hotspot.presence & HOTSPOT_TYPE_HAS_WIRELESS_HOTSPOT) {
        const bool stored_on = kit::exists(
            session, kit::xpath("/profile/hotspot-list/hotspot[name={}]/wireless-hotspot[enabled=1]", name));
        if (stored_on && !wireless_on(hotspot))
            if (int status = users_policy_leave(session, name); status != 0) return status;
        const Wireless_Hotspot_Type &wireless = hotspot.wireless_hotspot;
        if (wireless_on(hotspot) && (wireless.presence & WIRELESS_HOTSPOT_TYPE_HAS_IF_NAME_LIST)) {
            if (int status = users_policy_join(session, wireless.if_name_list); status != 0) return status;
            if (int status = users_policy_prune(session, name, wireless.if_name_list); status != 0) return status;
        }
    }
    return users_group_sync(session, hotspot);
}

int list_upkeep(int session, Hotspot_List_Type &list) {
    policy_record policy(KIT_BINDING(abs_policy), "abs-policy");
    bool exists = false;
    if (int status = users_policy_read(session, policy, exists); status != 0) return status;
    policy->abs_from_alias_member_list._elemList = mgmt_list{0, nullptr, nullptr};
    policy->presence &= ~ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
    if (int status = any_external_add(session, policy); status != 0) return status;
    for (Hotspot_Type *hotspot : kit::items<Hotspot_Type>(list._elemList)) {
        const If_Name_List_Type *devices = nullptr;
        if (has_external(*hotspot)) {
            const Wireless_External_Hotspot_Type &external = hotspot->wireless_external_hotspot;
            if (int status = web_server_clean(session); status != 0) return status;
            if (external.enabled != 0) {
                if (int status = web_server_create(session, external); status != 0) return status;
                if (int status = session_mgmt_create(session, external); status != 0) return status;
                if (external.presence & WIRELESS_EXTERNAL_HOTSPOT_TYPE_HAS_IF_NAME_LIST)
                    devices = &external.if_name_list;
            }
        } else if (wireless_on(*hotspot) &&
                   (hotspot->wireless_hotspot.presence & WIRELESS_HOTSPOT_TYPE_HAS_IF_NAME_LIST)) {
            devices = &hotspot->wireless_hotspot.if_name_list;
        }
        if (devices != nullptr) {
            policy->presence |= ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST;
            if (int status = interfaces_add(session, &policy->abs_from_alias_member_list, *devices); status != 0)
                return status;
        }
        if (int status = users_group_sync(session, *hotspot); status != 0) return status;
    }
    if ((policy->presence & ABS_POLICY_TYPE_HAS_ABS_FROM_ALIAS_MEMBER_LIST) &&
        policy->abs_from_alias_member_list._elemList.count > 0)
        return users_policy_write(session, policy, exists);
    return users_policy_remove(session);
}

// ---- Row callbacks ----------------------------------------------------------------------

int hotspot_write(int session, char **xml) {
    kit::record<Hotspot_Type> hotspot(KIT_BINDING(hotspot), "hotspot");
    if (!hotspot.valid()) return kit::fail(session, "Failed to convert xml string to c structure hotspot");
    if (int status = hotspot.decode(*xml); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure hotspot");
        return status;
    }
    if (int status = hotspot_upkeep(session, *hotspot.get()); status != 0) return status;
    if (int status = secret_crypt(session, *hotspot.get(), kit::ENCIPHER); status != 0) return status;
    std::optional<std::string> text = hotspot.encode();
    if (!text) return kit::fail(session, "Failed to convert c structure hotspot to xml string");
    if (!kit::fragment_replace(xml, *text)) return kit::fail(session, "Failed to replace the hotspot fragment");
    return 0;
}

int hotspot_list_write(int session, char **xml) {
    kit::record<Hotspot_List_Type> list(KIT_BINDING(hotspot_list), "hotspot-list");
    if (!list.valid()) return kit::fail(session, "Failed to convert xml string to c structure hotspot-list");
    if (int status = list.decode(*xml); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml string to c structure hotspot-list");
        return status;
    }
    if (int status = list_upkeep(session, *list.get()); status != 0) return status;
    for (Hotspot_Type *hotspot : kit::items<Hotspot_Type>(list->_elemList))
        if (int status = secret_crypt(session, *hotspot, kit::ENCIPHER); status != 0) return status;
    std::optional<std::string> text = list.encode();
    if (!text) return kit::fail(session, "Failed to convert c structure hotspot-list to xml string");
    if (!kit::fragment_replace(xml, *text)) return kit::fail(session, "Failed to replace the hotspot-list fragment");
    return 0;
}

// A hotspot is added at its list, the whole list at its parent.
int hotspot_fragment_write(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return kit::fail(session, "The hotspot fragment is missing");
    if (kit::root_name(*xml) == "hotspot-list") return hotspot_list_write(session, xml);
    return hotspot_write(session, xml);
}

int hotspot_add_cb(int session, char **xml) { return hotspot_fragment_write(session, xml); }

int hotspot_update_cb(int session, const char *, char **xml) { return hotspot_fragment_write(session, xml); }

// The delete upkeep of one stored hotspot: an ordinary hotspot that is on
// takes its interfaces out of the users' policy and removes its group.
int hotspot_forget(int session, const Hotspot_Type &hotspot) {
    if (!wireless_on(hotspot)) return 0;
    const char *name = kit::text_of(hotspot.name);
    if (int status = users_policy_leave(session, name); status != 0) return status;
    return hotspot_users_group_delete(session, name);
}

int hotspot_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return kit::fail(session, "The hotspot XPath is missing");
    kit::selection nodes(kit::document(), xpath);
    for (int i = 0; i < nodes.size(); ++i) {
        xmlNodePtr node = nodes[i];
        const bool whole_list = node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST "hotspot-list") == 0;
        kit::record<Hotspot_List_Type> list(KIT_BINDING(hotspot_list), "hotspot-list");
        kit::record<Hotspot_Type> one(KIT_BINDING(hotspot), "hotspot");
        int status = whole_list ? (list.valid() ? list.decode(node) : -1) : (one.valid() ? one.decode(node) : -1);
        if (status != 0) {
            kit::error(session, kit::ERR_GENERAL, "Failed to convert from xml string to c structure hotspot.");
            return status;
        }
        std::vector<Hotspot_Type *> hotspots =
            whole_list ? kit::items<Hotspot_Type>(list->_elemList) : std::vector<Hotspot_Type *>{one.get()};
        for (const Hotspot_Type *hotspot : hotspots)
            if (int forgotten = hotspot_forget(session, *hotspot); forgotten != 0) return forgotten;
    }
    return 0;
}

// Answers the selected hotspots or lists with their secrets deciphered;
// any other selection as stored.
char *hotspot_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) return nullptr;
    auto named = [&](const char *tag) {
        for (int i = 0; i < nodes.size(); ++i)
            if (nodes[i]->type != XML_ELEMENT_NODE || xmlStrcmp(nodes[i]->name, BAD_CAST tag) != 0) return false;
        return true;
    };
    std::string out;
    if (named("hotspot-list")) {
        auto lists = kit::read_records<Hotspot_List_Type>(kit::built_xpath(xpath), KIT_BINDING(hotspot_list),
                                                          "hotspot-list");
        if (!lists) return nullptr;
        for (auto &list : *lists) {
            for (Hotspot_Type *hotspot : kit::items<Hotspot_Type>((*list)->_elemList))
                if (secret_crypt(session, *hotspot, kit::DECIPHER) != 0) return nullptr;
            std::optional<std::string> text = list->encode();
            if (!text) return nullptr;
            out += *text;
        }
        return kit::answer(out);
    }
    if (named("hotspot")) {
        auto hotspots = kit::read_records<Hotspot_Type>(kit::built_xpath(xpath), KIT_BINDING(hotspot), "hotspot");
        if (!hotspots) return nullptr;
        for (auto &hotspot : *hotspots) {
            if (secret_crypt(session, *hotspot->get(), kit::DECIPHER) != 0) return nullptr;
            std::optional<std::string> text = hotspot->encode();
            if (!text) return nullptr;
            out += *text;
        }
        return kit::answer(out);
    }
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    return stored ? kit::answer(*stored) : nullptr;
}

}  // namespace

int service_add_tcp_port(Service_List_Type_service *service, int port) {
    if (service == nullptr) return -1;
    auto *member = static_cast<Service_Item_Type_member *>(kit::heap_alloc(sizeof(Service_Item_Type_member)));
    if (member == nullptr || kit::record_init(member, service_member_init) != 0) return -1;
    member->type = 1;
    member->choice.tag = SERVICE_ITEM_TYPE_MEMBER_CHOICE_TAG_PROTOCOL_GROUP;
    Service_Member_Protocol_Group &group = member->choice.u.protocol_group;
    group.protocol = 6;
    group.port_choice.tag = SERVICE_MEMBER_PORT_CHOICE_TAG_ICMP_OR_PORT;
    group.port_choice.u.icmp_or_port.tag = SERVICE_MEMBER_ICMP_OR_PORT_TAG_SERVER_PORT;
    group.port_choice.u.icmp_or_port.u.server_port = static_cast<uint16_t>(port);
    return kit::list_append(Service_Item_Type_append, &service->service_item, member) > 0 ? 0 : -1;
}

int hotspot_users_group_add(int session, const char *hotspot_name) {
    const std::string name = group_name(hotspot_name);
    int status = vpn_auth_group_add(session, name.c_str(), kMembershipGroup);
    if (status != 0)
        kit::error(session, kit::ERR_GENERAL, "Failed to add the auth group %s", shown(name.c_str()).c_str());
    return status;
}

int hotspot_users_group_delete(int session, const char *hotspot_name) {
    const std::string name = group_name(hotspot_name);
    int status = vpn_auth_group_delete(session, name.c_str());
    if (status != 0)
        kit::error(session, kit::ERR_GENERAL, "Failed to delete the auth group %s", shown(name.c_str()).c_str());
    return status;
}

}  // namespace hooks

KIT_REGISTER(hotspot_row, kit::register_hook({"/profile/hotspot-list", hooks::hotspot_add_cb, hooks::hotspot_get_cb,
                                              hooks::hotspot_delete_cb, hooks::hotspot_update_cb}))
