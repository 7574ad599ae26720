// The modem settings. While the modem is enabled the interface list holds
// the built-in interface "Modem" (its one item the modem "modem0"); a user's
// own interface or alias of that name moves out of the way first. The link
// monitor probes every active external interface. The password is stored
// enciphered and read back deciphered.
#include "mgmtapi/hooks/network/modem_hooks.h"

#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/modem.h"
#include "mgmtapi/bindings/monitord.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

namespace {

const char *const kBuiltinName = "Modem";
const char *const kModemDevice = "modem0";
const char *const kMonitord = "/profile/system-parameters/monitord";
const char *const kInterfaceByName = "/profile/interface-list/interface[name={}]";
const char *const kAliasByName = "/profile/alias-list/alias[name={}]";
const char *const kInterfaceByModem = "/profile/interface-list/interface[if-item-list/item/modem={}]";

// The first "User<n>-Modem" that no object of the list uses: from the
// list's name index when it answers, else one lookup per candidate.
std::string free_user_name(int session, const char *list_xpath, const char *item_pattern) {
    std::optional<std::vector<std::string>> taken = kit::names_with_prefix(list_xpath, "User");
    std::unordered_set<std::string> names;
    if (taken) names.insert(taken->begin(), taken->end());
    for (unsigned n = 0;; ++n) {
        std::string candidate = "User" + std::to_string(n) + "-" + kBuiltinName;
        bool used = taken ? names.count(candidate) != 0 : kit::object_exists(session, kit::xpath(item_pattern, candidate));
        if (!used) return candidate;
    }
}

int user_interface_rename(int session) {
    std::string fresh = free_user_name(session, "/profile/interface-list", kInterfaceByName);
    kit::built_xpath at = kit::xpath(kInterfaceByName, kBuiltinName);
    std::optional<std::string> stored = kit::get(session, at);
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get interface '%s'.", kBuiltinName);
        return -1;
    }
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (!interface.valid() || interface.decode(*stored) != 0)
        return kit::fail(session, "Failed to convert interface to C structure.");
    if (!kit::set_copy(interface->name, fresh)) return kit::fail(session, "Failed to convert interface to XML string.");
    std::optional<std::string> xml = interface.encode();
    if (!xml) return kit::fail(session, "Failed to convert interface to XML string.");
    if (kit::update(session, at, *xml) != 0) return kit::fail(session, "Failed to update interface.");
    return 0;
}

// Every alias-name member that names the old alias names the new one.
int alias_members_rename(int session, const std::string &fresh) {
    auto aliases = kit::read_records<Alias_Type>(
        kit::xpath("/profile/alias-list/alias[alias-member-list/alias-member/alias-name={}]", kBuiltinName),
        KIT_BINDING(alias), "alias");
    if (!aliases) return kit::fail(session, "Failed to convert alias-list to C structure.");
    for (auto &alias : *aliases) {
        for (auto *member : kit::items<Alias_Member_Type>(alias->get()->alias_member_list._elemList)) {
            if (member->member.tag != ALIAS_MEMBER_TYPE_CHOICE_TAG_ALIAS_NAME ||
                std::string(kit::text_of(member->member.u.alias_name)) != kBuiltinName)
                continue;
            if (!kit::set_copy(member->member.u.alias_name, fresh)) return -1;
        }
        std::optional<std::string> xml = alias->encode();
        int status = -1;
        if (!xml)
            kit::fail(session, "Failed to convert alias to XML string.");
        else if ((status = kit::update(session, kit::xpath(kAliasByName, kit::text_of(alias->get()->name)), *xml)) != 0)
            kit::fail(session, "Failed to update alias.");
        if (status != 0) return kit::fail(session, "Failed to update alias-list with new name.");
    }
    return 0;
}

int user_alias_rename(int session) {
    std::string fresh = free_user_name(session, "/profile/alias-list", kAliasByName);
    kit::built_xpath at = kit::xpath(kAliasByName, kBuiltinName);
    std::optional<std::string> stored = kit::get(session, at);
    if (!stored) {
        kit::error(session, kit::ERR_GENERAL, "Failed to get alias '%s'.", kBuiltinName);
        return -1;
    }
    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    if (!alias.valid() || alias.decode(*stored) != 0) return kit::fail(session, "Failed to convert alias to C structure.");
    if (!kit::set_copy(alias->name, fresh)) return kit::fail(session, "Failed to convert alias to XML string.");
    std::optional<std::string> xml = alias.encode();
    if (!xml) return kit::fail(session, "Failed to convert alias to XML string.");
    if (kit::update(session, at, *xml) != 0) return kit::fail(session, "Failed to update alias.");
    return alias_members_rename(session, fresh);
}

int builtin_interface_add(int session) {
    if (kit::get(session, kit::xpath(kInterfaceByModem, kModemDevice))) return 0;
    if (kit::object_exists(session, kit::xpath(kInterfaceByName, kBuiltinName))) {
        int status = user_interface_rename(session);
        if (status != 0) {
            kit::fail(session, "Failed to rename interface.");
            return status;
        }
    } else if (kit::object_exists(session, kit::xpath(kAliasByName, kBuiltinName))) {
        int status = user_alias_rename(session);
        if (status != 0) {
            kit::fail(session, "Failed to rename alias.");
            return status;
        }
    }
    kit::record<Interface_Type> interface(KIT_BINDING(interface), "interface");
    if (!interface.valid()) return kit::fail(session, "Failed to create interface.");
    auto *item = kit::item_new<If_Item_List_Type_item>(if_item_init);
    if (item == nullptr) return kit::fail(session, "Failed to create interface item.");
    item->item_type = 8;
    item->choice.tag = IF_ITEM_CHOICE_TYPE_TAG_MODEM;
    item->choice.u.modem = mgmt_text{0, nullptr};
    bool filled = kit::set_copy(interface->name, kBuiltinName) &&
        kit::set_copy(interface->description, "Built-in Modem Interface") &&
        kit::set_copy(item->choice.u.modem, kModemDevice) &&
        kit::item_append(If_Item_List_Type_append, &interface->if_item_list, item) > 0;
    if (!filled) return kit::fail(session, "Failed to create interface item.");
    interface->property = 0;
    interface->presence |= INTERFACE_TYPE_HAS_DESCRIPTION | INTERFACE_TYPE_HAS_PROPERTY | INTERFACE_TYPE_HAS_IF_ITEM_LIST;
    std::optional<std::string> xml = interface.encode();
    if (!xml) return kit::fail(session, "Failed to convert interface to XML string.");
    int status = kit::add(session, "/profile/interface-list", *xml, -1);
    if (status != 0) kit::fail(session, "Failed to add modem built-in interface.");
    return status;
}

int builtin_interface_delete(int session) {
    kit::built_xpath at = kit::xpath(kInterfaceByModem, kModemDevice);
    if (!kit::get(session, at)) return 0;
    int saved = kit::operation(session);
    kit::set_operation(session, kit::OP_DELETE);
    int status = kit::remove(session, at);
    kit::set_operation(session, saved);
    if (status != 0) kit::fail(session, "Failed to delete modem built-in interface.");
    return status;
}

// A probe for every active external interface that has none.
int probes_for_external(int session, Monitord_Type &monitord) {
    auto external = kit::read_records<Interface_Type>(
        kit::xpath("/profile/interface-list/interface[  if-item-list/item/physical-if[enabled=1]/if-property=2 or "
                   "if-item-list/item/vlan-if/vif-property=2 or if-item-list/item/la-if[enabled=1]/if-property=2 or "
                   "if-item-list/item/secondary-pppoe-if]"),
        KIT_BINDING(interface), "interface");
    if (!external) return kit::fail(session, "Failed to convert xml string to C structure");
    bool listed = (monitord.presence & MONITORD_TYPE_HAS_PROBE_LIST) != 0;
    std::unordered_set<std::string> probed;
    if (listed)
        for (const auto *probe : kit::items<Probe_Type>(monitord.probe_list._elemList))
            if (probe->if_name.text != nullptr) probed.insert(probe->if_name.text);
    for (const auto &interface : *external) {
        const char *name = interface->get()->name.text;
        if (name == nullptr || (listed && probed.count(name) != 0)) continue;
        auto *probe = kit::item_new<Probe_Type>(monitord_probe_init);
        if (probe == nullptr || !kit::set_copy(probe->if_name, name)) return kit::fail(session, "Failed to add probe.");
        probe->presence = PROBE_TYPE_HAS_IF_NAME;
        probe->probe_interval = 5;
        probe->deactivate_count = 3;
        probe->reactivate_count = 3;
        if (kit::item_append(probe_list_append, &monitord.probe_list, probe) <= 0)
            return kit::fail(session, "Failed to add probe.");
        probed.insert(name);
    }
    monitord.presence |= MONITORD_TYPE_HAS_PROBE_LIST;
    return 0;
}

int monitord_sync(int session, bool enabled) {
    std::optional<std::string> stored = kit::get_direct(session, kMonitord);
    if (!stored) return kit::fail(session, "Failed to get monitord");
    kit::record<Monitord_Type> monitord(KIT_BINDING(monitord), "monitord");
    if (!monitord.valid() || monitord.decode(*stored) != 0)
        return kit::fail(session, "Failed to convert monitord to C structure");
    int status = probes_for_external(session, *monitord.get());
    if (status != 0) return status;
    if (!enabled && monitord->probe_list._elemList.count == 1) monitord->presence &= ~MONITORD_TYPE_HAS_PROBE_LIST;
    std::optional<std::string> xml = monitord.encode();
    if (!xml) return kit::fail(session, "Failed to convert monitord to xml string");
    if (kit::update(session, kMonitord, *xml) != 0) return kit::fail(session, "Failed to update monitord");
    return 0;
}

int modem_add_cb(int session, char **xml) { return modem_update_cb(session, nullptr, xml); }

char *modem_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) {
        kit::fail(session, "config file can't find the node.");
        return nullptr;
    }
    // A read of one of the block's fields answers it as stored.
    if (kit::root_name(stored->c_str()) != "modem") return kit::answer(*stored);
    kit::record<Modem_Type> modem(KIT_BINDING(modem), "modem");
    if (!modem.valid() || modem.decode(*stored) != 0 || !kit::has_text(modem->password)) return kit::answer(*stored);
    std::optional<std::string> secret = kit::password_crypt(modem->password.text, kit::DECIPHER);
    if (!secret || !kit::set_copy(modem->password, *secret)) {
        kit::fail(session, "failed to decipher the modem password.");
        return nullptr;
    }
    std::optional<std::string> xml = modem.encode();
    if (!xml) return nullptr;
    return kit::answer(*xml);
}

}  // namespace

int modem_update_cb(int session, const char *, char **xml) {
    if (xml == nullptr || *xml == nullptr) return -1;
    kit::record<Modem_Type> modem(KIT_BINDING(modem), "modem");
    if (!modem.valid() || modem.decode(*xml) != 0) return kit::fail(session, "can't support the xpath.");
    int status = modem->enabled != 0 ? builtin_interface_add(session) : builtin_interface_delete(session);
    if (status != 0) return kit::fail(session, "can't update modem interface.");
    if (monitord_sync(session, modem->enabled != 0) != 0) return -1;
    if ((modem->presence & MODEM_TYPE_HAS_PASSWORD) != 0 && kit::has_text(modem->password)) {
        std::optional<std::string> stored = kit::password_crypt(modem->password.text, kit::ENCIPHER);
        if (!stored || !kit::set_copy(modem->password, *stored))
            return kit::fail(session, "failed to encipher the modem password.");
    }
    // Written as plain escaped text, whatever form the caller gave.
    for (mgmt_text *text : {&modem->primary_dial, &modem->alternate_dial, &modem->username, &modem->password,
                            &modem->domain, &modem->primary_dns, &modem->secondary_dns, &modem->pppd_misc})
        text->cdata = 0;
    std::optional<std::string> fresh = modem.encode();
    if (!fresh || !kit::fragment_replace(xml, *fresh)) return -1;
    return 0;
}

}  // namespace hooks

KIT_REGISTER(modem_row, kit::register_hook({"/profile/system-parameters/modem", hooks::modem_add_cb, hooks::modem_get_cb,
                                            nullptr, hooks::modem_update_cb}))
