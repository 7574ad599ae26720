// Operations more than one release step uses.
#pragma once

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/qv_types.h"
#include "mgmtapi/bindings/sslvpn_list.h"
#include "mgmtapi/bindings/trace_conf.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

// 1 when the XPath selects something in the configuration, 0 when it
// selects nothing, -1 when the XPath or the label is missing.
int conversion_xpath_exists(int session, const char *label, const char *xpath, conversion_request *request);

// Appends a trace item of `trace_type` (level 1) unless the settings hold
// one; 0, or -1 for no settings or no memory. The caller writes them back.
int add_trace_item_if_absent(Trace_Conf_Type *settings, int trace_type);

// The built-in SSL VPN object's settings of `release` ("11.9.0", "12.0.0",
// "12.1.0", "12.2.1", "12.3.0"; any other text changes nothing): 0 when
// nothing changed, else the result of writing it back; a binding status
// when it does not decode or encode.
int update_sslvpn_settings_for_version(int session, conversion_request *request, const char *release);

// The proxy action written back over the stored action of its name (a
// convert-mode write); -1 when it does not encode, else the write's result.
int write_proxy_action(int session, const proxy_action &action);

// True when every action of the list has a name of its own (a write by
// name then reaches that action alone).
bool proxy_action_names_unique(const proxy_action_list &list);

// The actions of the decoded stored proxy-action list that a pass changed
// (`changed`), each written back over the stored action of its name, the
// others left as stored: what writing the whole list back gives while the
// stored actions are in the encoder's form, at the cost of the changed
// ones. 1, before any write, when an action of the list has no name or
// shares it (a write by name would reach the others: the caller writes the
// whole list); else 0 or the failing write's result.
int write_changed_proxy_actions(int session, const proxy_action_list &list,
                                const std::vector<const proxy_action *> &changed);

// The rules a pass appended to the trusted hosts of an HTTP action (those
// after the first `kept` of the decoded ruleset), added to the stored
// action of its name after its last rule: what writing the action back
// gives while it is in the encoder's form, at the cost of the rules. 1,
// before any write, when the stored action of that name is not one with
// trusted hosts (the caller writes the action back); else 0 or the failing
// write's result.
int add_trusted_host_rules_in_place(int session, const proxy_action &action, size_t kept);

// The match text of a string-ruleset rule, whichever kind of match it uses
// (string, pattern or regular expression); nullptr for none.
mgmt_text *string_rule_match_text(string_ruleset_rule &rule);

// A system alarm action (sub-list 7) the conversion adds: the settings in
// which the built-in ones differ; the rest are the defaults of every alarm.
struct system_alarm {
    const char *name;
    int property, severity, event_type, trap_enable, remote_enable;
};
// Appends the alarm to the system alarms unless one of its name is there; 0
// also without the system sub-list or its `alarms`, else a binding status
// or the write's result.
int add_system_alarm_if_absent(int session, const system_alarm &settings);

// The older-model test of the model tables: 1 when `model` is "ZRN"
// followed exactly by one of the older appliances' numbers, 0 for any other
// name and for no model, -1 (the reason in the request) when the tables
// cannot be read.
int is_older_model(conversion_request *request, const char *model);
// True when a model table names the model (see kit::model_in_tables).
bool model_known(const char *model);

// A section a step cannot run without, at a plain path: 0 when the
// configuration holds it; otherwise -1, and a line of the error text names
// the release, the section and what to add ("12.7.0: the configuration
// holds no signature-update settings; add /profile/signature-update.").
int require_section(int session, conversion_request *request, const char *release, const char *section,
                    const char *path);

// The stored element `xpath` selects, decoded into `record` from the node
// itself (no text between): what the text of kit::get_direct decoded gives.
// 1 when decoded, 0 when nothing is selected, else the decode's status (its
// reasons reported as record<R>::decode reports them to `report_session`).
// A selection of several nodes is decoded from their text, which fails as it
// always has.
template <typename R>
int read_stored(int session, const kit::built_xpath &xpath, kit::record<R> &record, int report_session = -1) {
    if (!xpath) {
        kit::get_direct(session, xpath);  // reports the XPath that could not be built
        return 0;
    }
    if (!record.valid()) return -1;
    const kit::selection nodes(kit::document(), *xpath);
    if (nodes.empty()) return 0;
    int status = 0;
    if (nodes.size() == 1 && nodes[0]->type == XML_ELEMENT_NODE) {
        status = record.decode(nodes[0], report_session);
    } else {
        const std::optional<std::string> text = kit::get_direct(session, xpath);
        if (!text || text->empty()) return 0;
        status = record.decode(*text, report_session);
    }
    return status == 0 ? 1 : status;
}
template <typename R>
int read_stored(int session, const std::string &xpath, kit::record<R> &record, int report_session = -1) {
    return read_stored(session, kit::built_xpath(xpath), record, report_session);
}

// The road of the steps that have a cheaper one: the element edited in
// each stored node, or one write of a list for several passes (the
// default); or each object decoded, changed, encoded and written back by
// each pass, whose document the cheaper roads give (layout aside). For
// tests that compare the two.
enum class step_road { CHEAPER, WRITTEN_BACK };
void set_step_road(step_road road);
step_road current_step_road();

// Writes the child `child` of every item `item_tag` of the stored list at
// `list_xpath` in place (in the item's child `holder`, or the item itself
// for nullptr): the text `wanted(name)` gives for the item of that name
// (nullopt leaves the item as it is), the element replaced when it holds
// another text, else added last (where encoding the decoded item writes a
// member its node lacked). 1, before any write, when a name is
// held twice or an item has none (the caller then takes its whole road);
// 0 when written or the list is absent; else the failing write's result.
template <typename Wanted>
int set_item_child_in_place(int session, const char *list_xpath, const char *item_tag, const char *holder,
                            const char *child, Wanted wanted);
// The element child of that name; nullptr for none.
xmlNodePtr element_child(xmlNodePtr parent, const char *name);
// The string value of a node.
std::string node_content(xmlNodePtr node);

template <typename Wanted>
int set_item_child_in_place(int session, const char *list_xpath, const char *item_tag, const char *holder,
                            const char *child, Wanted wanted) {
    xmlNodePtr list = kit::first_node(kit::built_xpath(std::string(list_xpath)));
    if (list == nullptr) return 0;
    struct edit {
        std::string name, text;
        bool present;
    };
    std::vector<edit> edits;
    std::unordered_set<std::string> names;
    for (xmlNodePtr item = list->children; item != nullptr; item = item->next) {
        if (item->type != XML_ELEMENT_NODE || !xmlStrEqual(item->name, BAD_CAST item_tag)) continue;
        xmlNodePtr name = element_child(item, "name");
        if (name == nullptr) return 1;
        std::string text = node_content(name);
        if (!names.insert(text).second) return 1;
        const std::optional<std::string> value = wanted(text);
        if (!value) continue;
        xmlNodePtr stored = element_child(holder != nullptr ? element_child(item, holder) : item, child);
        if (stored == nullptr || node_content(stored) != *value) edits.push_back({std::move(text), *value, stored != nullptr});
    }
    const std::string pattern =
        std::string(list_xpath) + "/" + item_tag + "[name={}]" + (holder != nullptr ? "/" + std::string(holder) : "");
    for (const edit &e : edits) {
        const kit::built_xpath at = kit::xpath(pattern.c_str(), e.name);
        if (!at) return -1;
        // The element as the tree its text reads as: no text is made and parsed.
        if (kit::owned_doc tree = kit::element_tree(child, e.text)) {
            const int written =
                e.present ? kit::update_node(session, kit::write_mode::INTERNAL, *at + "/" + child, std::move(tree))
                          : kit::add_node(session, kit::write_mode::INTERNAL, *at, std::move(tree), -1);
            if (written != 0) return written;
            continue;
        }
        const std::optional<std::string> xml = kit::element_text(child, e.text);
        if (!xml) return -1;
        const int written = e.present ? kit::update_convert(session, *at + "/" + child, *xml)
                                      : kit::add_internal(session, *at, *xml, -1);
        if (written != 0) return written;
    }
    return 0;
}

}  // namespace conversion
