// Operations several release steps share: an existence test, a trace item
// added once, the built-in SSL VPN object's settings of a release, the
// older-model test, and the sections a step cannot run without.
#include "mgmtapi/conversion/shared_steps.h"

#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/alarm_action_list.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

int conversion_xpath_exists(int, const char *label, const char *xpath, conversion_request *) {
    if (label == nullptr || xpath == nullptr) return -1;
    // An element counts even when it is empty; a text node only when it
    // holds some text.
    const kit::selection nodes(kit::document(), xpath);
    for (int i = 0; i < nodes.size(); ++i) {
        const xmlNodePtr node = nodes[i];
        if (node->type == XML_ELEMENT_NODE) return 1;
        if ((node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) && node->content != nullptr &&
            node->content[0] != '\0')
            return 1;
    }
    return 0;
}

namespace {
struct road_choice {
    step_road road = step_road::CHEAPER;
};

step_road &road_taken() { return kit::kept<road_choice>().road; }
}  // namespace

void set_step_road(step_road road) { road_taken() = road; }
step_road current_step_road() { return road_taken(); }

xmlNodePtr element_child(xmlNodePtr parent, const char *name) {
    for (xmlNodePtr c = parent != nullptr ? parent->children : nullptr; c != nullptr; c = c->next)
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) return c;
    return nullptr;
}

std::string node_content(xmlNodePtr node) {
    xmlChar *content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

int write_proxy_action(int session, const proxy_action &action) {
    // The tree its text would read as: the action is not written and parsed again.
    kit::owned_doc tree = kit::encode_tree(&action, KIT_BINDING(proxy_action), "proxy-action");
    if (!tree) return -1;
    return kit::update_node(session, kit::write_mode::INTERNAL,
                            kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]",
                                       kit::text_of(action.proxy_name)),
                            std::move(tree));
}

bool proxy_action_names_unique(const proxy_action_list &list) {
    std::unordered_set<std::string_view> names;
    for (const proxy_action *action : kit::items<proxy_action>(list._elemList))
        if (!kit::has_text(action->proxy_name) || !names.insert(action->proxy_name.text).second) return false;
    return true;
}

int write_changed_proxy_actions(int session, const proxy_action_list &list,
                                const std::vector<const proxy_action *> &changed) {
    if (!proxy_action_names_unique(list)) return 1;
    for (const proxy_action *action : changed)
        if (const int written = write_proxy_action(session, *action); written != 0) return written;
    return 0;
}

int add_trusted_host_rules_in_place(int session, const proxy_action &action, size_t kept) {
    if (action.config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) return 1;
    const std::vector<string_ruleset_rule *> rules =
        kit::items<string_ruleset_rule>(action.config.u.http.trusted_hosts.rule);
    if (rules.size() <= kept) return 0;
    const kit::built_xpath at = kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]/http/trusted-hosts",
                                           kit::text_of(action.proxy_name));
    if (!at) return -1;
    const kit::selection found(kit::document(), *at);
    if (found.size() != 1) return 1;
    // The rules come first in a ruleset: the new ones go after the last.
    int position = 1, children = 0;
    bool past_rules = false;
    for (xmlNodePtr child = found[0]->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        ++children;
        if (xmlStrEqual(child->name, BAD_CAST "rule")) {
            if (past_rules) return 1;  // not the encoder's order
            ++position;
        } else {
            past_rules = true;
        }
    }
    if (position - 1 != static_cast<int>(kept)) return 1;
    for (size_t i = kept; i < rules.size(); ++i, ++position) {
        const std::optional<std::string> xml = kit::encode_record(rules[i], KIT_BINDING(string_ruleset_rule), "rule");
        if (!xml) return -1;
        const int written = kit::add_internal(session, *at, *xml, position > children ? -1 : position);
        if (written != 0) return written;
        ++children;
    }
    return 0;
}

mgmt_text *string_rule_match_text(string_ruleset_rule &rule) {
    if (rule.match.tag != STRING_RULE_MATCH_TAG_MATCH) return nullptr;
    string_rule_match_choice &match = rule.match.u.match;
    switch (match.tag) {
    case STRING_RULE_MATCH_CHOICE_TAG_STRING: return &match.u.string;
    case STRING_RULE_MATCH_CHOICE_TAG_PATTERN: return &match.u.pattern;
    case STRING_RULE_MATCH_CHOICE_TAG_REGEXP: return &match.u.regexp;
    default: return nullptr;
    }
}

int add_system_alarm_if_absent(int session, const system_alarm &settings) {
    const int kSystemAlarms = 7;
    kit::built_xpath alarm = kit::xpath(
        "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type={}]/alarms/alarm-action[name={}]",
        kSystemAlarms, settings.name);
    kit::built_xpath at =
        kit::xpath("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type={}]", kSystemAlarms);
    if (!alarm || !at) return -1;
    if (kit::exists(session, alarm)) return 0;
    kit::record<Alarm_Action_List_Type_alarm_action_sub_list> sub_list(KIT_BINDING(alarm_action_sub_list),
                                                                       "alarm-action-sub-list");
    if (!sub_list.valid()) return -1;
    if (int read = read_stored(session, at, sub_list, session); read <= 0) {
        if (read < 0)
            kit::error(session, kit::ERR_BRIDGE_RECORD,
                       "Failed to convert xml string to C structure(alarm-action-sub-list).");
        return read;
    }
    const mgmt_list_node *first = sub_list->alarms.head;
    // A sub-list without its alarms element has nowhere to hold the action.
    if (first == nullptr || first->data == nullptr) return 0;
    auto *alarms = static_cast<Alarm_Action_List_Type_alarm_action_sub_list_alarms *>(first->data);
    auto *added = kit::item_new<Alarm_Action_Type>(alarm_action_init);
    if (added == nullptr || !kit::set_copy(added->name, settings.name) || !kit::set_copy(added->email_addr, "") ||
        !kit::set_copy(added->email_subject, "") || !kit::set_copy(added->email_from, ""))
        return kit::fail(session, "failed to allocate memory(alarm-action)");
    added->property = static_cast<decltype(added->property)>(settings.property);
    added->enable = 1;
    added->severity = static_cast<decltype(added->severity)>(settings.severity);
    added->event_type = static_cast<decltype(added->event_type)>(settings.event_type);
    added->trap_enable = static_cast<decltype(added->trap_enable)>(settings.trap_enable);
    added->email_enable = 0;
    added->block_ip_enable = 0;
    added->remote_enable = static_cast<decltype(added->remote_enable)>(settings.remote_enable);
    added->remote_action.action_type = 1;
    added->launch_interval = 900;
    added->repeat_count = 10;
    added->presence |= ALARM_ACTION_TYPE_HAS_PROPERTY | ALARM_ACTION_TYPE_HAS_SEVERITY |
                       ALARM_ACTION_TYPE_HAS_EVENT_TYPE | ALARM_ACTION_TYPE_HAS_EMAIL_ENABLE |
                       ALARM_ACTION_TYPE_HAS_EMAIL_ADDR | ALARM_ACTION_TYPE_HAS_EMAIL_SUBJECT |
                       ALARM_ACTION_TYPE_HAS_EMAIL_FROM | ALARM_ACTION_TYPE_HAS_BLOCK_IP_ENABLE;
    if (kit::item_append(alarm_action_alarms_append, alarms, added) <= 0)
        return kit::fail(session, "failed to allocate memory(alarm-action)");
    std::optional<std::string> xml = sub_list.encode();
    if (!xml) {
        kit::error(session, kit::ERR_BRIDGE_RECORD, "Failed to convert C structure to xml string(alarm-action-sub-list).");
        return -1;
    }
    return kit::update(session, kit::write_mode::INTERNAL, at, *xml);
}

namespace {

// The letters every model name of the appliance family begins with.
constexpr char kFamily[] = "ZRN";

}  // namespace

bool model_known(const char *model) { return kit::model_in_tables(model, kFamily); }

int is_older_model(conversion_request *request, const char *model) {
    if (model == nullptr || std::strncmp(model, kFamily, sizeof kFamily - 1) != 0) return 0;
    const kit::model_table *suffixes = kit::model_table_for(request, "older-model-suffix");
    if (suffixes == nullptr) return -1;
    return suffixes->exact(model + sizeof kFamily - 1) ? 1 : 0;
}

int add_trace_item_if_absent(Trace_Conf_Type *settings, int trace_type) {
    if (settings == nullptr) return -1;
    for (const Trace_Item_Type *item : kit::items<Trace_Item_Type>(settings->_elemList))
        if (item->trace_type == trace_type) return 0;
    auto *item = kit::item_new<Trace_Item_Type>(Trace_Item_Type_init);
    if (item == nullptr) return -1;
    item->trace_type = static_cast<uint8_t>(trace_type);
    item->trace_level = 1;
    return kit::item_append(trace_conf_append, &settings->_elemList, item) > 0 ? 0 : -1;
}

namespace {

const char kBuiltinSslvpn[] = "/profile/sslvpn-list/sslvpn[name='SSL-VPN']";

bool has(uint32_t presence, uint32_t bit) { return (presence & bit) != 0; }

// The edits of `release` on the object; true when any was made.
bool edit_for_release(int session, Sslvpn_Type &vpn, const char *release) {
    const bool tunnel = has(vpn.presence, SSLVPN_TYPE_HAS_MGMT_TUNNEL);
    const bool hash_given = has(vpn.auth.presence, AUTH_TYPE_HAS_HASH);
    bool changed = false;
    if (std::strcmp(release, "11.9.0") == 0) {
        if (tunnel && vpn.gateway.reneg_datachannel < 43200) {
            vpn.gateway.reneg_datachannel = 43200;
            changed = true;
        }
        if (hash_given && vpn.auth.hash == 1) {
            vpn.auth.hash = 2;
            changed = true;
        }
    } else if (std::strcmp(release, "12.0.0") == 0) {
        if (hash_given && vpn.auth.hash == 0) {
            vpn.auth.hash = 3;
            changed = true;
        }
        if (vpn.auth.cipher == 0 || vpn.auth.cipher == 1) {
            vpn.auth.cipher = 5;
            changed = true;
        }
    } else if (std::strcmp(release, "12.1.0") == 0) {
        unsigned mode = 0;
        if (tunnel) mode += 4;
        const bool users_policy =
            kit::exists(session, std::string("/profile/abs-policy-list/abs-policy[name='Allow SSLVPN-Users']"));
        const bool builtin_on =
            vpn.enable != 0 && vpn.property == 0;
        if (users_policy || builtin_on) mode += 1;
        vpn.server_mode = static_cast<uint8_t>(mode);
        vpn.presence |= SSLVPN_TYPE_HAS_SERVER_MODE;
        changed = true;
    } else if (std::strcmp(release, "12.2.1") == 0) {
        // A peer block holds required settings of its own: one that is not
        // there is not made up for the DNS mode.
        if (has(vpn.presence, SSLVPN_TYPE_HAS_PEER)) {
            vpn.peer.dns_mgmt = 2;
            vpn.peer.presence |= SSLVPN_TYPE_PEER_HAS_DNS_MGMT;
            changed = true;
        }
    } else if (std::strcmp(release, "12.3.0") == 0) {
        if (vpn.gateway.reneg_datachannel == 3660) {
            vpn.gateway.reneg_datachannel = 28800;
            changed = true;
        }
    }
    return changed;
}

}  // namespace

int update_sslvpn_settings_for_version(int session, conversion_request *request, const char *release) {
    if (request == nullptr) return -1;
    if (release == nullptr) return 0;
    kit::record<Sslvpn_Type> vpn(KIT_BINDING(sslvpn), "sslvpn");
    if (const int read = read_stored(session, std::string(kBuiltinSslvpn), vpn); read <= 0) return read;
    if (!edit_for_release(session, *vpn.get(), release)) return 0;
    const std::optional<std::string> xml = vpn.encode();
    if (!xml) return -1;
    return kit::update_convert(session, std::string(kBuiltinSslvpn), *xml);
}

int require_section(int session, conversion_request *request, const char *release, const char *section,
                    const char *path) {
    if (release == nullptr || section == nullptr || path == nullptr) return -1;
    if (kit::exists(session, std::string(path))) return 0;
    kit::conversion_error_line(request, std::string(release) + ": the configuration holds no " + section + "; add " +
                                            path + ".");
    return -1;
}

}  // namespace conversion
