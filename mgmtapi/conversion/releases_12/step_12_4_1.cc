// Release 12.4.1: IPv4 range starts of address groups stored with "00" as
// their last part take "0" there, and the web proxy actions of clients let
// an outside security-awareness vendor's domain through.
#include "mgmtapi/conversion/releases_12/step_12_4_1.h"

#include <strings.h>

#include <cctype>
#include <optional>
#include <string>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/conversion/releases_11/exception_rules.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {

namespace {

// The vendor's domain as a wildcard pattern; a later release takes the same
// rules out again, so the text must stay the one it looks for.
const char kVendorPattern[] = "*.knowbe4.com";
const char *const kVendorPatterns[] = {kVendorPattern};

// ---- 1. range starts

int fix_range_start_zero_octet(int session) {
    const kit::built_xpath groups_at =
        kit::xpath("/profile/address-group-list/address-group[addr-group-member/member/type='2']");
    // Every group is decoded before the first write replaces (and frees) a node.
    auto groups = kit::read_records<Address_Group_Type>(groups_at, KIT_BINDING(address_group), "address-group", session);
    if (!groups) return kit::fail(session, "failed to convert xml string to C structure(address-group-list)");
    for (auto &group : *groups) {
        bool changed = false;
        for (Addr_Group_Member_Type_member *member :
             kit::items<Addr_Group_Member_Type_member>((*group)->addr_group_member._elemList)) {
            if (member->type != 2 || member->address.tag != ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_RANGE) continue;
            mgmt_text &start = member->address.u.range.start_ip_addr;
            std::string text = kit::text_of(start);
            const int rewritten = rewrite_zero_last_octet(text);
            if (rewritten < 0) {
                kit::error(session, kit::ERR_GENERAL, "The range start %s of the address group %s is no IPv4 address.",
                           kit::message_text(kit::text_of(start)).c_str(),
                           kit::message_text(kit::text_of((*group)->name)).c_str());
                return -1;
            }
            if (rewritten == 0) continue;
            if (!kit::set_copy(start, text)) return -1;
            changed = true;
        }
        if (!changed) continue;
        std::optional<std::string> xml = group->encode();
        if (!xml) return kit::fail(session, "Failed to convert C structure to xml string(address-group).");
        const kit::built_xpath at =
            kit::xpath("/profile/address-group-list/address-group[name={}]", kit::text_of((*group)->name));
        if (!at) return -1;
        if (int written = kit::update_direct(session, *at, *xml); written != 0) return written;
    }
    return 0;
}

// ---- 2. the security-awareness exception

int add_awareness_exception_to_action(int session, proxy_action *action) {
    if (action == nullptr) return -1;
    if (action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTP)
        return add_trusted_host_allow_rules(session, &action->config.u.http, 1, kVendorPatterns);
    if (action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTPS)
        return add_domain_name_allow_rules(session, &action->config.u.https, 1, kVendorPatterns);
    return 0;
}

int write_action(int session, const kit::built_xpath &at, const proxy_action *action) {
    if (!at) return -1;
    kit::owned_doc tree = kit::encode_tree(action, KIT_BINDING(proxy_action), "proxy-action");
    if (!tree) return kit::fail(session, "Failed to convert C structure to xml string(proxy-action).");
    return kit::update_node(session, kit::write_mode::INTERNAL, *at, std::move(tree));
}

bool is_client_attr(const mgmt_text &attr) {
    return attr.text != nullptr && (strcasecmp(attr.text, "client, EXPLICIT") == 0 || strcasecmp(attr.text, "client") == 0);
}

int add_awareness_exception_user_actions(int session) {
    xmlNodePtr node = kit::first_node(kit::xpath("/profile/proxy-action-list"));
    if (node == nullptr) return 0;
    kit::record<proxy_action_list> list(KIT_BINDING(proxy_action_list), "proxy-action-list");
    if (!list.valid()) return -1;
    // The stored actions, decoded once: the writes below replace nodes, not
    // the record.
    if (int status = list.decode(node, session); status != 0) {
        kit::error(session, kit::ERR_HANDLER_RECORD, "failed to convert xml string to C structure(proxy-action-list)");
        return status;
    }
    for (mgmt_list_node *item = list->_elemList.head; item != nullptr; item = item->next) {
        if (item->data == nullptr) return -1;
        auto *action = static_cast<proxy_action *>(item->data);
        if (!(action->presence & PROXY_ACTION_HAS_PROXY_TYPE_ATTR) || !is_client_attr(action->proxy_type_attr) ||
            action->property == 4)
            continue;
        if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP && action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTPS)
            continue;
        const size_t kept = action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTP
                                ? kit::items<string_ruleset_rule>(action->config.u.http.trusted_hosts.rule).size()
                                : 0;
        if (int result = add_awareness_exception_to_action(session, action); result != 0) return result;
        // The new rule added to the stored trusted hosts, the rest of the
        // action left as stored.
        if (current_step_road() == step_road::CHEAPER && action->config.tag == PROXY_ACTION_CONFIG_TAG_HTTP) {
            const int written = add_trusted_host_rules_in_place(session, *action, kept);
            if (written == 0) continue;
            if (written != 1) return written;
        }
        const kit::built_xpath at =
            kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", kit::text_of(action->proxy_name));
        if (int written = write_action(session, at, action); written != 0) return written;
    }
    return 0;
}

int add_awareness_exception_builtin_actions(int session) {
    for (const char *name : {"Explicit-Web.Standard", "HTTP-Client.Standard", "HTTPS-Client.Standard"}) {
        const kit::built_xpath at =
            kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={} and property=4]", name);
        // The stored action: the caller's view shows alarms as switches and
        // secrets in clear, and the convert-mode write stores what it gets.
        xmlNodePtr node = kit::first_node(at);
        if (node == nullptr) continue;
        kit::record<proxy_action> action(KIT_BINDING(proxy_action), "proxy-action");
        if (!action.valid()) return -1;
        if (int status = action.decode(node, session); status != 0) return status;
        if (int result = add_awareness_exception_to_action(session, action.get()); result != 0) return result;
        if (int written = write_action(session, at, action.get()); written != 0) return written;
    }
    return add_awareness_exception_user_actions(session);
}

int convert_step_12_4_1(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = fix_range_start_zero_octet(session); result != 0) return result;
    return add_awareness_exception_builtin_actions(session);
}

}  // namespace

int rewrite_zero_last_octet(std::string &text) {
    size_t pos = 0, last = 0, last_length = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t start = pos;
        while (pos < text.size() && pos - start < 4 && std::isdigit(static_cast<unsigned char>(text[pos]))) ++pos;
        const size_t length = pos - start;
        if (length == 0 || length > 3) return -1;
        if (part < 3) {
            if (pos >= text.size() || text[pos] != '.') return -1;
            ++pos;
        } else {
            last = start;
            last_length = length;
        }
    }
    if (pos < text.size()) {
        const size_t digits = text.size() - pos - 1;
        if (text[pos] != '/' || digits == 0 || digits > 2) return -1;
        for (size_t i = pos + 1; i < text.size(); ++i)
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return -1;
    }
    if (last_length != 2 || text.compare(last, 2, "00") != 0) return 0;
    text.replace(last, 2, "0");
    return 1;
}

}  // namespace conversion

KIT_REGISTER(step_12_4_1, conversion::register_step("12.4.1", conversion::convert_step_12_4_1))
