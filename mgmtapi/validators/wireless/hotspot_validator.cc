// Hotspots: the guest portal page of a wireless hotspot, the portal URLs of
// an external-authentication hotspot, and the interfaces a hotspot serves:
// each exists, is enabled where its kind needs it, is internal and, for a
// single hotspot, serves no other enabled hotspot.
#include <libxml/xpath.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/hotspot_list.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/policy_queries.h"
#include "mgmtapi/services/text_reads.h"

namespace validators {

namespace {

bool http_scheme(const char *url) {
    return std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0;
}

int hotspot_portal_url_check(int session, const mgmt_text &url) {
    const char *text = kit::text_of(url);
    if (!http_scheme(text)) {
        kit::catalogue(session, 52);
        return -1;
    }
    // The host always fits: the buffer is as long as the URL.
    std::string host(std::strlen(text) + 1, '\0');
    int port = 0;
    if (url_split_host_port(text, host.data(), host.size(), &port) != 0 || port < 1 || port > 65535) {
        kit::catalogue(session, 333);
        return -1;
    }
    return 0;
}

// ---- the stored interfaces and hotspots, read by walking them ------------------

template <typename F>
void each_child(xmlNodePtr node, const char *name, F f) {
    for (xmlNodePtr c = node ? node->children : nullptr; c != nullptr; c = c->next)
        if (kit::plain_element(c, name)) f(c);
}

// The string value of an element, as an XPath comparison reads it.
std::string value_of(xmlNodePtr node) {
    xmlChar *text = xmlNodeGetContent(node);
    std::string out = text ? reinterpret_cast<const char *>(text) : "";
    xmlFree(text);
    return out;
}

bool equals_one(xmlNodePtr node) { return xmlXPathCastNodeToNumber(node) == 1; }

// The sections of the root named `section`.
template <typename F>
void each_section(const char *section, F f) {
    xmlNodePtr root = kit::profile_root();
    if (root == nullptr) return;
    for (xmlNodePtr c = root->children; c != nullptr; c = c->next)
        if (kit::plain_element(c, section)) f(c);
}

// The text nodes below `node` along `path` (child names), in document order.
void texts_along(xmlNodePtr node, const std::vector<const char *> &path, size_t at, std::vector<xmlNodePtr> &out,
                 bool first_only_at_1 = false) {
    if (at == path.size()) {
        for (xmlNodePtr t = node->children; t != nullptr; t = t->next)
            if (t->type == XML_TEXT_NODE || t->type == XML_CDATA_SECTION_NODE) out.push_back(t);
        return;
    }
    bool first = true;
    for (xmlNodePtr c = node->children; c != nullptr; c = c->next) {
        if (!kit::plain_element(c, path[at])) continue;
        if (first_only_at_1 && at == 1 && !first) break;
        first = false;
        texts_along(c, path, at + 1, out, first_only_at_1);
    }
}

// One text node's content; nullopt for none or several (the caller then
// reads as before).
std::optional<std::string> single_text(const std::vector<xmlNodePtr> &texts) {
    if (texts.size() != 1) return std::nullopt;
    return std::string(texts[0]->content ? reinterpret_cast<const char *>(texts[0]->content) : "");
}

// What the checks of one device read of the interfaces, found by one walk.
struct device_facts {
    bool known = false;       // the walk could answer; else the reads below are made by XPath
    bool found = false;       // an interface holds the device
    std::string name;         // its name
    xmlNodePtr interface = nullptr;
    bool enabled = false;     // some item holding the device is enabled
};

device_facts device_walk(const char *device) {
    device_facts facts;
    std::vector<xmlNodePtr> holders;
    bool several_lists = false;
    int lists = 0;
    each_section("interface-list", [&](xmlNodePtr list) {
        several_lists = ++lists > 1;
        each_child(list, "interface", [&](xmlNodePtr interface) {
            bool holds = false;
            each_child(interface, "if-item-list", [&](xmlNodePtr items) {
                each_child(items, "item", [&](xmlNodePtr item) {
                    for (xmlNodePtr kind = item->children; kind != nullptr; kind = kind->next) {
                        if (kind->type != XML_ELEMENT_NODE) continue;
                        bool named = false;
                        each_child(kind, "if-dev-name", [&](xmlNodePtr dev) { named = named || value_of(dev) == device; });
                        if (!named) continue;
                        holds = true;
                        bool on = false;
                        each_child(kind, "enabled", [&](xmlNodePtr e) { on = on || equals_one(e); });
                        each_child(kind, "enable", [&](xmlNodePtr e) { on = on || equals_one(e); });
                        facts.enabled = facts.enabled || on;
                    }
                });
            });
            if (holds) holders.push_back(interface);
        });
    });
    if (several_lists || holders.size() > 1) return facts;
    facts.known = true;
    if (holders.empty()) return facts;
    std::vector<xmlNodePtr> names;
    texts_along(holders[0], {"name"}, 0, names);
    std::optional<std::string> name = single_text(names);
    if (!name || name->empty()) {
        facts.known = false;
        return facts;
    }
    // The interface an XPath by this name selects first must be this one.
    std::optional<xmlNodePtr> by_name = kit::item_by_name(holders[0]->parent, "interface", *name);
    if (!by_name || *by_name != holders[0]) {
        facts.known = false;
        return facts;
    }
    facts.found = true;
    facts.name = *name;
    facts.interface = holders[0];
    return facts;
}

// The text the stored interface holds along `path`, as its read gives it:
// nullopt for none; `ambiguous` when several texts answer.
std::optional<std::string> interface_text(xmlNodePtr interface, const std::vector<const char *> &path, bool first_item,
                                          bool &ambiguous) {
    std::vector<xmlNodePtr> texts;
    texts_along(interface, path, 0, texts, first_item);
    if (texts.size() > 1) ambiguous = true;
    return texts.empty() ? std::nullopt : single_text(texts);
}

int internal_refused(int session, const std::string &name) {
    return kit::refuse(session, 364, "Interface '%s' must be internal for hotspot.", {kit::message_text(name)});
}

bool internal_zone(const std::optional<std::string> &zone) {
    long long value = 0;
    if (zone && !svc::whole_number(*zone, &value)) value = -1;
    return value == 0 || value == 1 || value == 3 || value == 8;
}

int hotspot_interface_internal_check(int session, const std::string &name) {
    static const char *const zones[] = {
        "/profile/interface-list/interface[name={}]/if-item-list/item/physical-if/if-property/text()",
        "/profile/interface-list/interface[name={}]/if-item-list/item/la-if/if-property/text()",
        "/profile/interface-list/interface[name={}]/if-item-list/item/vlan-if/vif-property/text()",
        "/profile/interface-list/interface[name={}]/if-item-list/item/wireless-if/if-property/text()",
    };
    std::optional<std::string> zone;
    for (const char *pattern : zones) {
        zone = svc::dispatched_text(session, kit::xpath(pattern, name));
        if (zone) break;
    }
    return internal_zone(zone) ? 0 : internal_refused(session, name);
}

// The checks of one device through the XPath reads.
std::optional<std::string> hotspot_interface_read(int session, const char *device) {
    std::optional<std::string> name = interface_name_by_dev(session, device);
    if (!name) {
        kit::error(session, kit::ERR_VALUE, "Get interface name failed with if-dev-name");
        return std::nullopt;
    }
    std::optional<int> type = svc::number_of(svc::dispatched_text(
        session, kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item[1]/item-type/text()", *name)));
    if (type && (*type == 1 || *type == 7 || *type == 9) &&
        !kit::exists(session, kit::xpath("/profile/interface-list/interface/if-item-list/item/"
                                         "*[if-dev-name={} and (enabled=1 or enable=1)]",
                                         device))) {
        kit::refuse(session, 365, "Interface '%s' is not enabled, please enable it first", {kit::message_text(*name)});
        return std::nullopt;
    }
    if (hotspot_interface_internal_check(session, *name) != 0) return std::nullopt;
    return name;
}

// The interface's name when the device passes; nullopt when it is refused.
// The stored interfaces are read by one walk; where it cannot tell (a
// device or a name held twice, several texts), the XPath reads answer.
std::optional<std::string> hotspot_interface_check(int session, const char *device) {
    device_facts facts = device_walk(device);
    if (!facts.known) return hotspot_interface_read(session, device);
    if (!facts.found) {
        kit::error(session, kit::ERR_VALUE, "Get interface name failed with if-dev-name");
        return std::nullopt;
    }
    bool ambiguous = false;
    std::optional<int> type =
        svc::number_of(interface_text(facts.interface, {"if-item-list", "item", "item-type"}, true, ambiguous));
    static const std::vector<const char *> zones[] = {
        {"if-item-list", "item", "physical-if", "if-property"},
        {"if-item-list", "item", "la-if", "if-property"},
        {"if-item-list", "item", "vlan-if", "vif-property"},
        {"if-item-list", "item", "wireless-if", "if-property"},
    };
    std::optional<std::string> zone;
    for (const auto &path : zones) {
        std::vector<xmlNodePtr> texts;
        texts_along(facts.interface, path, 0, texts);
        if (texts.empty()) continue;
        if (texts.size() > 1) ambiguous = true;
        zone = single_text(texts);
        break;
    }
    if (ambiguous) return hotspot_interface_read(session, device);
    if (type && (*type == 1 || *type == 7 || *type == 9) && !facts.enabled) {
        kit::refuse(session, 365, "Interface '%s' is not enabled, please enable it first",
                    {kit::message_text(facts.name)});
        return std::nullopt;
    }
    if (!internal_zone(zone)) {
        internal_refused(session, facts.name);
        return std::nullopt;
    }
    return facts.name;
}

// The first other hotspot whose part `part` is on and serves the device.
xmlNodePtr hotspot_serving(const char *hotspot, const char *device, const char *part) {
    xmlNodePtr hit = nullptr;
    each_section("hotspot-list", [&](xmlNodePtr list) {
        each_child(list, "hotspot", [&](xmlNodePtr other) {
            if (hit != nullptr) return;
            bool another = false;
            each_child(other, "name", [&](xmlNodePtr n) { another = another || value_of(n) != hotspot; });
            if (!another) return;
            each_child(other, part, [&](xmlNodePtr p) {
                bool on = false, serves = false;
                each_child(p, "enabled", [&](xmlNodePtr e) { on = on || equals_one(e); });
                each_child(p, "if-name-list", [&](xmlNodePtr names) {
                    each_child(names, "if-dev-name", [&](xmlNodePtr d) { serves = serves || value_of(d) == device; });
                });
                if (on && serves && hit == nullptr) hit = other;
            });
        });
    });
    return hit;
}

int hotspot_interface_binding_check(int session, const char *hotspot, const char *device,
                                    const std::string &interface) {
    const std::string shown = kit::message_text(interface);
    if (xmlNodePtr other = hotspot_serving(hotspot, device, "wireless-hotspot")) {
        std::string name;
        each_child(other, "name", [&](xmlNodePtr n) { name += svc::node_text(n); });
        const std::string other_shown = kit::message_text(name);
        kit::catalogue(session, 519, {shown, other_shown});
        kit::error(session, kit::ERR_VALUE, "The interface %s has been bound to hotspot %s.", shown.c_str(),
                   other_shown.c_str());
        return -1;
    }
    if (hotspot_serving(hotspot, device, "wireless-external-hotspot") != nullptr) {
        kit::catalogue(session, 520, {shown});
        kit::error(session, kit::ERR_VALUE, "The interface %s has been bound to external authentication hotspot.",
                   shown.c_str());
        return -1;
    }
    return 0;
}

int hotspot_interfaces_check(int session, const mgmt_text &hotspot, const If_Name_List_Type &devices, bool whole_list) {
    if (hotspot.text == nullptr) return kit::fail(session, "hotspot_list_validate: the hotspot has no name");
    for (const mgmt_text *device : kit::items<mgmt_text>(devices._elemList)) {
        if (device == nullptr || device->text == nullptr)
            return kit::fail(session, "hotspot_list_validate: an interface of the hotspot has no device name");
        std::optional<std::string> interface = hotspot_interface_check(session, device->text);
        if (!interface) return -1;
        if (!whole_list && hotspot_interface_binding_check(session, hotspot.text, device->text, *interface) != 0)
            return -1;
    }
    return 0;
}

int wireless_hotspot_check(int session, const Hotspot_Type &hotspot, bool whole_list) {
    if (!(hotspot.presence & HOTSPOT_TYPE_HAS_WIRELESS_HOTSPOT)) return 0;
    const Wireless_Hotspot_Type &w = hotspot.wireless_hotspot;
    const bool has_title = (w.presence & WIRELESS_HOTSPOT_TYPE_HAS_WEB_PAGE_TITLE) != 0;
    if (has_title && name_pattern_check(session, "Page Title", w.web_page_title.text) != 0) return -1;
    if (!(w.presence & WIRELESS_HOTSPOT_TYPE_HAS_ENABLED) || w.enabled == 0) return 0;
    if ((w.presence & WIRELESS_HOTSPOT_TYPE_HAS_IF_NAME_LIST) &&
        hotspot_interfaces_check(session, hotspot.name, w.if_name_list, whole_list) != 0)
        return -1;
    if (!has_title || !kit::has_text(w.web_page_title)) return kit::refuse(session, 481, "Please enter the page title");
    if (!(w.presence & WIRELESS_HOTSPOT_TYPE_HAS_WEB_PAGE_EULA) || !kit::has_text(w.web_page_eula))
        return kit::refuse(session, 482, "Please enter the terms and conditions for the Hotspot");
    if ((w.presence & WIRELESS_HOTSPOT_TYPE_HAS_REDIRECT_URL) && kit::has_text(w.redirect_url) &&
        !http_scheme(w.redirect_url.text))
        return kit::refuse(session, 52, "The URL should begin with http:// or https://.");
    return 0;
}

int external_hotspot_check(int session, const Hotspot_Type &hotspot, bool whole_list) {
    if (!(hotspot.presence & HOTSPOT_TYPE_HAS_WIRELESS_EXTERNAL_HOTSPOT)) return 0;
    const Wireless_External_Hotspot_Type &e = hotspot.wireless_external_hotspot;
    if (e.enabled == 0) return 0;
    if (hotspot_portal_url_check(session, e.authentication_url) != 0) return -1;
    if (hotspot_portal_url_check(session, e.failure_url) != 0) return -1;
    if ((e.presence & WIRELESS_EXTERNAL_HOTSPOT_TYPE_HAS_IF_NAME_LIST) &&
        hotspot_interfaces_check(session, hotspot.name, e.if_name_list, whole_list) != 0)
        return -1;
    return 0;
}

int hotspot_check(int session, const Hotspot_Type *hotspot, bool whole_list) {
    if (hotspot == nullptr) return kit::fail(session, "hotspot_list_validate: a hotspot of the list is missing");
    if (wireless_hotspot_check(session, *hotspot, whole_list) != 0) return -1;
    return external_hotspot_check(session, *hotspot, whole_list);
}

// The root element of the fragment, from the request's parse when it is
// the request's own text.
std::string fragment_root(const char *xml) {
    if (xmlNodePtr root = kit::request_fragment(xml); root != nullptr) return reinterpret_cast<const char *>(root->name);
    return kit::root_name(xml);
}

}  // namespace

int hotspot_list_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return kit::fail(session, "hotspot_list_validate: the hotspot is missing");
    if (fragment_root(xml) == "hotspot-list") {
        kit::fragment_record<Hotspot_List_Type> list(KIT_BINDING(hotspot_list), "hotspot-list", xml, session);
        if (list.status() != 0) return list.status();
        for (const Hotspot_Type *hotspot : kit::items<Hotspot_Type>(list->_elemList))
            if (hotspot_check(session, hotspot, true) != 0) return -1;
        return 0;
    }
    kit::fragment_record<Hotspot_Type> hotspot(KIT_BINDING(hotspot), "hotspot", xml, session);
    if (hotspot.status() != 0) return hotspot.status();
    return hotspot_check(session, hotspot.get(), false);
}

}  // namespace validators

KIT_REGISTER(hotspot_list_validator, kit::register_validator("hotspot-list", validators::hotspot_list_validate))
