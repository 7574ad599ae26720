// Section hooks of the cluster settings and the dynamic DNS services: both
// keep a secret enciphered in the stored configuration and in clear in the
// caller's view, and keep other objects in step (the alias of an interface
// that becomes a cluster link goes; an interface a service watches is
// marked).
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "mgmtapi/bindings/cluster.h"
#include "mgmtapi/bindings/ddns_service_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/abs_common.h"

namespace objects {

namespace {

const char *const kCluster = "/profile/system-parameters/cluster";

using kit::fail;
using kit::fragment_replace;
using kit::has_text;

// Whether the XPath selects elements named `name` and nothing else; false
// when it selects nothing.
bool selects_only(const char *xpath, const char *name) {
    kit::selection nodes(kit::document(), xpath);
    if (nodes.empty()) return false;
    for (int i = 0; i < nodes.size(); ++i)
        if (nodes[i]->type != XML_ELEMENT_NODE || std::strcmp(reinterpret_cast<const char *>(nodes[i]->name), name) != 0)
            return false;
    return true;
}

// ---- Cluster ---------------------------------------------------------------------

// An interface number of the cluster record, when it is set.
std::optional<unsigned> if_num(const Cluster_Type &cluster, uint32_t presence_bit, uint16_t value) {
    if (!(cluster.presence & presence_bit)) return std::nullopt;
    return value;
}

std::optional<std::string> physical_if_name(int session, unsigned number) {
    return kit::get(session, kit::xpath("/profile/interface-list/interface[if-item-list/item/physical-if/if-num={}][1]"
                                        "/name/text()",
                                        number));
}

// When a cluster link moves to another interface, the alias named like that
// interface goes (the one of the interface it leaves stays).
int cluster_ha_if_alias_drop(int session, const Cluster_Type &updated) {
    std::optional<std::string> text = kit::get_direct(session, std::string(kCluster));
    if (!text) return -1;
    kit::record<Cluster_Type> stored(KIT_BINDING(cluster), "cluster");
    if (stored.decode(*text) != 0) return -1;

    std::optional<unsigned> old_ha1 = if_num(*stored.get(), CLUSTER_TYPE_HAS_HA1_IF_NUM, stored->ha1_if_num);
    std::optional<unsigned> new_ha1 = if_num(updated, CLUSTER_TYPE_HAS_HA1_IF_NUM, updated.ha1_if_num);
    std::optional<unsigned> old_ha2 = if_num(*stored.get(), CLUSTER_TYPE_HAS_HA2_IF_NUM, stored->ha2_if_num);
    std::optional<unsigned> new_ha2 = if_num(updated, CLUSTER_TYPE_HAS_HA2_IF_NUM, updated.ha2_if_num);
    std::optional<unsigned> from, to;
    if (old_ha1 != new_ha1) {
        from = old_ha1;
        to = new_ha1;
    } else if (old_ha2 != new_ha2) {
        from = old_ha2;
        to = new_ha2;
    } else {
        return 0;
    }
    if (!from || !to) return 0;
    std::optional<std::string> old_name = physical_if_name(session, *from);
    std::optional<std::string> new_name = physical_if_name(session, *to);
    if (!old_name || !new_name) return 0;
    kit::built_xpath alias = kit::xpath("/profile/alias-list/alias[name={}]", *new_name);
    if (!kit::exists(session, alias)) return 0;
    return kit::remove_direct(session, alias);
}

// The caller's cluster with its shared secret in stored form, in the place
// of the fragment and in `cluster`.
int cluster_store_prepare(int session, char **xml, kit::record<Cluster_Type> &cluster) {
    if (xml == nullptr || *xml == nullptr) return -1;
    if (cluster.decode(*xml) != 0) return fail(session, "can't support the xpath.");
    if (cluster->presence & CLUSTER_TYPE_HAS_SHARED_SECRET) {
        std::optional<std::string> stored = kit::password_crypt(text_of(cluster->shared_secret), kit::ENCIPHER);
        if (!stored) return fail(session, "failed to encipher the cluster shared-secret");
        if (!set_copy(cluster->shared_secret, *stored)) return fail(session, "no memory for the cluster shared-secret");
    }
    std::optional<std::string> text = cluster.encode();
    if (!text) return fail(session, "failed to convert C structure to xml string(cluster)");
    return fragment_replace(xml, *text) ? 0 : fail(session, "no memory for the cluster");
}

int cluster_update_cb(int session, const char *, char **xml) {
    kit::record<Cluster_Type> cluster(KIT_BINDING(cluster), "cluster");
    if (int prepared = cluster_store_prepare(session, xml, cluster); prepared != 0) return prepared;
    return cluster_ha_if_alias_drop(session, *cluster.get());
}

int cluster_add_cb(int session, char **xml) {
    kit::record<Cluster_Type> cluster(KIT_BINDING(cluster), "cluster");
    if (int prepared = cluster_store_prepare(session, xml, cluster); prepared != 0) return prepared;
    // A new cluster moves no link.
    if (!kit::exists(session, std::string(kCluster))) return 0;
    return cluster_ha_if_alias_drop(session, *cluster.get());
}

// The cluster with its shared secret in clear.
char *cluster_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> text = kit::get_direct(session, std::string(xpath));
    if (!text) return nullptr;
    // Parts of the cluster are answered as stored.
    if (!selects_only(xpath, "cluster")) return text_dup(*text);
    kit::record<Cluster_Type> cluster(KIT_BINDING(cluster), "cluster");
    if (cluster.decode(*text) != 0 || !(cluster->presence & CLUSTER_TYPE_HAS_SHARED_SECRET)) return text_dup(*text);
    std::optional<std::string> secret = kit::password_crypt(text_of(cluster->shared_secret), kit::DECIPHER);
    if (!secret) {
        // The stored form is answered as it is, never an empty stand-in.
        fail(session, "cluster shared-secret is not encrypted!");
        return text_dup(*text);
    }
    if (!set_copy(cluster->shared_secret, *secret)) return nullptr;
    std::optional<std::string> answer = cluster.encode();
    return answer ? text_dup(*answer) : nullptr;
}

// ---- Dynamic DNS -------------------------------------------------------------------

using ddns_service = Ddns_Service_List_Type_ddns_service;

// The ddns switch of the interface's external block (the first item's).
int ddns_interface_mark(int session, const char *name, int value) {
    if (name == nullptr) return -1;
    kit::built_xpath xpath = kit::xpath("/profile/interface-list/interface[name={}]", name);
    std::optional<std::string> text = kit::get(session, xpath);
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get interface '%s'", kit::message_text(name, 128).c_str());
        return -1;
    }
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (int status = interface.decode(*text); status != 0) return status;
    if (!(interface->presence & INTERFACE_TYPE_HAS_IF_ITEM_LIST) || interface->if_item_list._elemList.head == nullptr) {
        fail(session, "if_item_list doesn't exist in the interface that the dynamic DNS service names");
        return 0;
    }
    auto *item = static_cast<If_Item_List_Type_item *>(interface->if_item_list._elemList.head->data);
    External_If_Type *external = nullptr;
    // The item type names the alternative; the choice tag says which one the
    // record holds.
    if (item->item_type == item->choice.tag) {
        switch (item->choice.tag) {
        case IF_ITEM_CHOICE_TYPE_TAG_PHYSICAL_IF:
            if (item->choice.u.physical_if.presence & PHYSICAL_IF_TYPE_HAS_EXTERNAL_IF)
                external = &item->choice.u.physical_if.external_if;
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_VLAN_IF:
            if (item->choice.u.vlan_if.presence & VLAN_IF_TYPE_HAS_EXTERNAL_IF)
                external = &item->choice.u.vlan_if.external_if;
            break;
        case IF_ITEM_CHOICE_TYPE_TAG_LA_IF:
            if (item->choice.u.la_if.presence & LA_IF_TYPE_HAS_EXTERNAL_IF)
                external = &item->choice.u.la_if.external_if;
            break;
        default: break;
        }
    }
    if (external != nullptr) external->ddns = value != 0 ? 1 : 0;
    std::optional<std::string> xml = interface.encode();
    if (!xml) return fail(session, "failed to convert C structure to xml string(interface)");
    return kit::update(session, xpath, *xml);
}

// A service as stored: its interface marked, the account's password
// enciphered into password-enc.
int ddns_service_store_prepare(int session, ddns_service &service) {
    if (int marked = ddns_interface_mark(session, service.interface.text, 1); marked != 0) return marked;
    auto &account = service.account;
    const bool enc_given = (account.presence & DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD_ENC) &&
        has_text(account.password_enc);
    const bool plain_given = (account.presence & DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD) &&
        has_text(account.password);
    if (!enc_given && !plain_given) return 0;
    const char *secret = enc_given ? account.password_enc.text : account.password.text;
    std::optional<std::string> stored = kit::password_crypt(secret, kit::ENCIPHER);
    if (!stored) return fail(session, "failed to encipher the ddns password");
    if (!set_copy(account.password_enc, *stored)) return fail(session, "no memory for the ddns password");
    account.presence |= DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD_ENC;
    account.presence &= ~DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD;
    account.password.text = nullptr;
    return 0;
}

using kit::root_name;

int ddns_service_add_cb(int session, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    std::optional<std::string> text;
    if (root_name(*xml) == "ddns-service-list") {
        kit::record<Ddns_Service_List_Type> list(KIT_BINDING(ddns_service_list), "ddns-service-list");
        if (int status = list.decode(*xml); status != 0) {
            fail(session, "failed to convert c structure from input xml");
            return status;
        }
        for (mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next)
            if (int prepared = ddns_service_store_prepare(session, *static_cast<ddns_service *>(node->data));
                prepared != 0)
                return prepared;
        text = list.encode();
    } else {
        kit::record<ddns_service> service(KIT_BINDING(ddns_service), "ddns-service");
        if (int status = service.decode(*xml); status != 0) {
            fail(session, "failed to convert c structure from input xml");
            return status;
        }
        if (int prepared = ddns_service_store_prepare(session, *service.get()); prepared != 0) return prepared;
        text = service.encode();
    }
    if (!text) return fail(session, "failed to convert C structure to xml string(ddns-service)");
    return fragment_replace(xml, *text) ? 0 : fail(session, "no memory for the dynamic DNS service");
}

int ddns_service_update_cb(int session, const char *, char **xml) { return ddns_service_add_cb(session, xml); }

// Services go only one by one, each unmarking its interface.
int ddns_service_delete_cb(int session, const char *xpath) {
    if (xpath == nullptr) return fail(session, "none Xpath got");
    std::optional<std::string> text = kit::get_direct(session, std::string(xpath));
    if (!text) return fail(session, "no dynamic DNS service to delete");
    if (!selects_only(xpath, "ddns-service")) return fail(session, "only dynamic DNS services are deleted one by one");
    kit::record<Ddns_Service_List_Type> list(KIT_BINDING(ddns_service_list), "ddns-service-list");
    if (int status = list.decode("<ddns-service-list>" + *text + "</ddns-service-list>"); status != 0) return status;
    for (mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next)
        if (int marked = ddns_interface_mark(session, static_cast<ddns_service *>(node->data)->interface.text, 0);
            marked != 0)
            return marked;
    return 0;
}

// A stored service in the caller's view: password-enc in clear. False after
// a message when the service holds no password.
bool ddns_service_shown(int session, ddns_service &service) {
    auto &account = service.account;
    if (account.presence & DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD_ENC) {
        std::optional<std::string> secret = kit::password_crypt(text_of(account.password_enc), kit::DECIPHER);
        if (!secret) {
            fail(session, "ddns password is not encrypted!");
            return true;
        }
        return set_copy(account.password_enc, *secret);
    }
    if (account.presence & DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD) {
        account.password_enc = account.password;
        account.password.text = nullptr;
        account.presence |= DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD_ENC;
        account.presence &= ~DDNS_SERVICE_LIST_TYPE_DDNS_SERVICE_ACCOUNT_HAS_PASSWORD;
        return true;
    }
    return false;
}

char *ddns_service_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> text = kit::get_direct(session, std::string(xpath));
    if (!text) {
        fail(session, "config file can't find the node.");
        return nullptr;
    }
    const bool items = selects_only(xpath, "ddns-service");
    // Parts of a service hold no secret in clear: they are answered as stored.
    if (!items && !selects_only(xpath, "ddns-service-list")) return text_dup(*text);
    kit::record<Ddns_Service_List_Type> list(KIT_BINDING(ddns_service_list), "ddns-service-list");
    if (list.decode(items ? "<ddns-service-list>" + *text + "</ddns-service-list>" : *text) != 0) {
        fail(session, "can't support the xpath.");
        return nullptr;
    }
    for (mgmt_list_node *node = list->_elemList.head; node != nullptr; node = node->next) {
        if (!ddns_service_shown(session, *static_cast<ddns_service *>(node->data))) {
            fail(session, items && list->_elemList.count == 1 ? "Failed to get password from config file."
                                                              : "Failed to get passwords from config file.");
            return nullptr;
        }
    }
    std::optional<std::string> answer;
    if (!items) {
        answer = list.encode();
    } else {
        answer = std::string();
        for (mgmt_list_node *node = list->_elemList.head; node != nullptr && answer; node = node->next) {
            std::optional<std::string> xml = kit::encode_record(node->data, KIT_BINDING(ddns_service), "ddns-service");
            if (xml)
                *answer += *xml;
            else
                answer.reset();
        }
    }
    if (!answer) {
        fail(session, "failed to convert C structure to xml string(ddns-service)");
        return nullptr;
    }
    return text_dup(*answer);
}

}  // namespace

}  // namespace objects

KIT_REGISTER(cluster_hooks, kit::register_hook({"/profile/system-parameters/cluster", objects::cluster_add_cb,
                                                objects::cluster_get_cb, nullptr, objects::cluster_update_cb}))
KIT_REGISTER(ddns_hooks,
             kit::register_hook({"/profile/system-parameters/ddns-service-list", objects::ddns_service_add_cb,
                                 objects::ddns_service_get_cb, objects::ddns_service_delete_cb,
                                 objects::ddns_service_update_cb}))
