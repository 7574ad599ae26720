// The caller's view of a proxy's alarm actions (/profile/abs-proxy-alarm)
// and the gateway anti-virus switch of a proxy action.
#include <libxml/tree.h>

#include <cstring>
#include <vector>

#include "mgmtapi/bindings/abs_proxy_alarm.h"
#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/objects/abs_common.h"
#include "mgmtapi/objects/alarm_items.h"
#include "mgmtapi/objects/policy/abs_policy.h"
#include "mgmtapi/objects/proxy/proxy_actions.h"

namespace objects {

namespace {


// The stored proxy an abstract-alarm XPath stands for: a proxy action when
// one has the name, else a proxy helper.
struct located {
    kit::owned_doc doc;
    bool helper = false;
    std::string action_xpath, helper_xpath;
};
located locate(const char *xpath) {
    located at;
    at.action_xpath = kit::rewrite_outside_literals(xpath, "abs-proxy-alarm[name", "proxy-action-list/proxy-action[proxy-name");
    at.helper_xpath = kit::rewrite_outside_literals(xpath, "abs-proxy-alarm[name", "proxy-helper-list/proxy-helper[proxy-name");
    xmlNodePtr stored = kit::first_node(kit::built_xpath(at.action_xpath));
    if (stored == nullptr) {
        stored = kit::first_node(kit::built_xpath(at.helper_xpath));
        at.helper = stored != nullptr;
    }
    if (stored != nullptr) at.doc = node_copy(stored);
    return at;
}

bool ips_on(xmlDocPtr doc) { return xml_node_text_get(doc, "/proxy-action//ips/enabled").value_or("") == "true"; }

int proxy_alarm_action_read(const std::string &proxy, const char *suffix, xmlNodePtr stored, Abs_Alarm_Type *out) {
    std::optional<std::string> name = proxy_alarm_name(proxy, suffix, stored);
    if (!name) return -1;
    kit::record<Alarm_Action_Type> alarm(KIT_BINDING(alarm_action), "alarm-action");
    if (!alarm.valid()) return -1;
    bool found = false;
    int status = alarm_item_read(ALARMS_PROXY, *name, alarm.get(), &found);
    if (!found) return -1;
    if (status != 0) return status;
    out->trap_enable = alarm->trap_enable;
    out->remote_enable = alarm->remote_enable;
    out->action_type = abstract_action_type(alarm->remote_action.action_type);
    out->launch_interval = alarm->launch_interval;
    out->repeat_count = alarm->repeat_count;
    return 0;
}

int proxy_alarm_action_replace(int session, const std::string &proxy, const char *suffix, xmlNodePtr stored,
                               const abs_proxy_alarm *view) {
    const Abs_Alarm_Type &source = std::strcmp(suffix, "is") == 0 ? view->ips : view->px_av;
    std::optional<std::string> name = proxy_alarm_name(proxy, suffix, stored);
    kit::record<Alarm_Action_Type> alarm(KIT_BINDING(alarm_action), "alarm-action");
    if (!name || !alarm.valid()) return -1;
    // A remote action the view cannot show stays while the caller writes
    // back what the view showed.
    int action_type = source.action_type;
    {
        kit::record<Alarm_Action_Type> before(KIT_BINDING(alarm_action), "alarm-action");
        bool found = false;
        if (before.valid() && alarm_item_read(ALARMS_PROXY, *name, before.get(), &found) == 0 && found)
            action_type = stored_action_type(source.action_type, before->remote_action.action_type);
    }
    if (!set_copy(alarm->name, *name)) return -1;
    alarm->enable = 1;
    alarm->trap_enable = source.trap_enable;
    alarm->remote_enable = source.remote_enable;
    alarm->remote_action.action_type = action_type;
    alarm->launch_interval = source.launch_interval;
    alarm->repeat_count = source.repeat_count;
    // A missing alarm action is simply created.
    int result = alarm_item_put(session, ALARMS_PROXY, *alarm.get());
    if (result != 0) kit::error(session, kit::ERR_GENERAL, "can't add new alarm action");
    return result;
}

// Replaces each selected node by a new empty element `tag`; 1 when nothing
// is selected.
int xml_node_replace_all(xmlDocPtr doc, const std::string &xpath, const char *tag) {
    // The selection goes before any node it holds is freed.
    std::vector<xmlNodePtr> selected;
    {
        kit::selection nodes(doc, xpath);
        for (int i = 0; i < nodes.size(); ++i) selected.push_back(nodes[i]);
    }
    if (selected.empty()) return 1;
    std::vector<xmlNodePtr> replaced;
    int result = 0;
    for (xmlNodePtr node : selected) {
        xmlNodePtr added = xmlNewDocNode(doc, nullptr, BAD_CAST tag, nullptr);
        if (added == nullptr || xmlAddNextSibling(node, added) == nullptr) {
            xmlFreeNode(added);
            result = -1;
            break;
        }
        xmlUnlinkNode(node);
        replaced.push_back(node);
    }
    for (xmlNodePtr node : replaced) xmlFreeNode(node);
    return result;
}

// The content rules the switch turns, per proxy type.
std::vector<std::string> gav_rule_paths(int type, const char *from) {
    std::vector<const char *> bases;
    switch (type) {
        case 1:
            bases = {"//http/request/uri/path/rules//", "//http/response/header/content-type//rules//",
                     "//http/response/body/content-type//rules//"};
            break;
        case 2:
            bases = {"//smtp/message/content-checking/content-types//", "//smtp/message/content-checking/file-patterns//"};
            break;
        case 3:
            bases = {"//ftp/request/download//", "//ftp/request/upload//"};
            break;
        case 10:
            bases = {"//pop3/message/content-checking/content-types//", "//pop3/message/content-checking/file-patterns//"};
            break;
        case 19:
            bases = {"//imap/message/content-checking/content-types//", "//imap/message/content-checking/file-patterns//"};
            break;
        default:
            break;
    }
    std::vector<std::string> paths;
    for (const char *base : bases) paths.push_back(std::string(base) + from);
    return paths;
}

}  // namespace

// ---- The abstract proxy alarm -------------------------------------------------------

char *abs_proxy_alarm_get_cb(int session, const char *xpath) {
    if (xpath == nullptr) return nullptr;
    located at = locate(xpath);
    if (!at.doc) return nullptr;
    std::optional<std::string> name = xml_node_text_get(at.doc.get(), "/*/proxy-name");
    std::optional<int> type = whole_int(xml_node_text_get(at.doc.get(), "/*/proxy-type"));
    if (!name || !type) {
        kit::error(session, kit::ERR_GENERAL, "wrong xml read from config");
        return nullptr;
    }
    // Built-in proxies have no alarm view.
    if (xml_node_text_get(at.doc.get(), "/*/property").value_or("") == "4") return nullptr;
    kit::record<abs_proxy_alarm> view(KIT_BINDING(abs_proxy_alarm), "abs-proxy-alarm");
    if (!view.valid()) return nullptr;
    xmlNodePtr stored = xmlDocGetRootElement(at.doc.get());
    int status = proxy_alarm_action_read(*name, at.helper ? "ph" : "px", stored, &view->px_av);
    const int t = *type;
    if (status == 0 && !at.helper && t != 18 && t != 14 && t != 16 && t != 15 && ips_on(at.doc.get())) {
        status = proxy_alarm_action_read(*name, "is", stored, &view->ips);
        view->presence |= ABS_PROXY_ALARM_HAS_IPS;
    }
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "can't create abs alarm action member");
        return nullptr;
    }
    if (!set_copy(view->name, *name)) return nullptr;
    std::optional<std::string> xml = view.encode();
    if (!xml) return nullptr;
    return text_dup(*xml);
}

int abs_proxy_alarm_update_cb(int session, const char *xpath, const char *xml) {
    if (xpath == nullptr || xml == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "missed parameters");
        return -1;
    }
    located at = locate(xpath);
    if (!at.doc) {
        kit::error(session, kit::ERR_GENERAL, "Can't get content of xpath: %s", at.action_xpath.c_str());
        kit::error(session, kit::ERR_GENERAL, "Can't get content of xpath: %s", at.helper_xpath.c_str());
        return -1;
    }
    std::optional<std::string> name = xml_node_text_get(at.doc.get(), "/*/proxy-name");
    std::optional<int> type = whole_int(xml_node_text_get(at.doc.get(), "/*/proxy-type"));
    if (!name || !type) {
        kit::error(session, kit::ERR_GENERAL, "wrong xml read from config");
        return -1;
    }
    const int t = *type;
    if (t == 15 || t == 16) return -1;
    kit::record<abs_proxy_alarm> view(KIT_BINDING(abs_proxy_alarm), "abs-proxy-alarm");
    if (!view.valid() || view.decode(xml) != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(abs-proxy-alarm)");
        return -1;
    }
    xmlNodePtr stored = xmlDocGetRootElement(at.doc.get());
    if (at.helper) return proxy_alarm_action_replace(session, *name, "ph", stored, view.get());
    // Each replacement counts: one refused refuses the whole update.
    if (proxy_alarm_action_replace(session, *name, "px", stored, view.get()) != 0) return -1;
    const bool ips = ips_on(at.doc.get()) && (view->presence & ABS_PROXY_ALARM_HAS_IPS);
    if (proxy_type_has_ips_alarm(t) && ips && proxy_alarm_action_replace(session, *name, "is", stored, view.get()) != 0)
        return -1;
    if (proxy_type_scans(t) && proxy_alarm_action_replace(session, *name, "av", stored, view.get()) != 0) return -1;
    return 0;
}

// ---- The gateway anti-virus switch ----------------------------------------------------

int proxy_action_gav_set(int session, const char *proxy_name, int enable) {
    if (kit::document() == nullptr) {
        kit::error(session, kit::ERR_GENERAL, "failed to get root doc of config XML");
        return -1;
    }
    kit::built_xpath xpath = kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", proxy_name);
    kit::owned_doc work = node_copy(kit::first_node(xpath));
    if (!work) {
        kit::error(session, kit::ERR_GENERAL, "failed to get proxy configuration: %s",
                   xpath ? xpath->c_str() : "(no name)");
        return -1;
    }
    std::optional<int> type = whole_int(xml_node_text_get(work.get(), "/proxy-action/proxy-type"));
    if (!type) {
        kit::error(session, kit::ERR_GENERAL, "proxy-name or proxy-type not exist");
        return -1;
    }
    for (const std::string &path : gav_rule_paths(*type, enable ? "allow" : "scan")) {
        if (xml_node_replace_all(work.get(), path, enable ? "scan" : "allow") < 0) {
            kit::error(session, kit::ERR_GENERAL, "failed to update proxy 'allow <-> scan' setting");
            return -1;
        }
    }
    if (xml_node_text_set_all(work.get(), "//anti-virus/enabled", enable ? "true" : "false") != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to update proxy anti-virus/enabled setting");
        return -1;
    }
    std::optional<std::string> text = xml_node_dump(work.get(), xmlDocGetRootElement(work.get()));
    if (!text) {
        kit::error(session, kit::ERR_GENERAL, "failed to get updated proxy XML string");
        return -1;
    }
    return kit::update_direct(session, *xpath, *text);
}

}  // namespace objects

KIT_REGISTER(abs_proxy_alarm_row, kit::register_object({"/profile/abs-proxy-alarm", nullptr,
                                                        objects::abs_proxy_alarm_get_cb, nullptr,
                                                        objects::abs_proxy_alarm_update_cb, nullptr}))
