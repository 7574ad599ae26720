// Release 11.6.0: the report server's built-in service, the proxy defaults
// of the release (SMTP limits, HTTP deny page, SIP registration time-out),
// address groups that nothing uses pruned, and the built-in policies of the
// enabled routing protocols refreshed.
#include <libxml/tree.h>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/address_group_list.h"
#include "mgmtapi/bindings/dynamic_routing.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/service_list.h"
#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/hooks/network/routing_hooks.h"
#include "mgmtapi/hooks/wireless/hotspot_hooks.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {
namespace {

// Brings a stored configuration to release 11.6.0 by running four workers in a fixed order from
// convert_step_11_6_0. The usual path is to find a node, decode it into a binding record, change
// some fields, encode it and write the whole node back. The service worker instead builds its
// record from scratch, and the routing worker leaves the writing to a hook. The workers pass
// nothing to each other except through the stored configuration, and the first non-zero result
// ends the run.
const char kReportService[] = "QV-LogViewer-ReportMgr";
const char kServiceRenameFailed[] = "Failed in service when change the name of service, policy or abs-policy.";


// ---- the report server's service

std::optional<std::string> report_service_xml() {
    // Any failed copy, port or encoding gives an empty result, so the worker can give up before it
    // has written anything.
    kit::record<Service_List_Type_service> service(KIT_BINDING(service), "service");
    if (!service.valid() || !kit::set_copy(service->name, kReportService) ||
        !kit::set_copy(service->description, "Log viewing and report management of the management server") ||
        !kit::set_copy(service->proxy_type, ""))
        return std::nullopt;
    service->property = 2;
    service->idle_timeout = 0;
    // The service-item bit is set here already, for the ports that are added next.
    service->presence |= SERVICE_LIST_TYPE_SERVICE_HAS_DESCRIPTION | SERVICE_LIST_TYPE_SERVICE_HAS_PROPERTY |
                         SERVICE_LIST_TYPE_SERVICE_HAS_PROXY_TYPE | SERVICE_LIST_TYPE_SERVICE_HAS_SERVICE_ITEM;
    // The same three ports decide in add_report_manager_service_11_6_0 whether a stored service is
    // the built-in one, so the two places have to agree.
    for (int port : {4121, 4122, 4130})
        if (hooks::service_add_tcp_port(service.get(), port) != 0) return std::nullopt;
    return service.encode();
}

// Replaces every reference `xpath` selects by `xml`; 0 or the failing
// write's result.
int rename_references(int session, const kit::built_xpath &xpath, const std::string &xml) {
    if (!xpath) return -1;
    // Each write takes the reference out of the selection, so as many writes
    // as references were counted rename them all.
    const int references = kit::count(session, *xpath);
    // The count only works while `xml` does not match `xpath` itself: the callers select by the
    // old name and write the new one. With three references there are three writes; with none
    // there is no write and the result is 0.
    for (int i = 0; i < references; ++i)
        if (int result = kit::update(session, kit::write_mode::INTERNAL, xpath, xml); result != 0) return result;
    return 0;
}

// Moves a user's service aside under the first free "<name>.<n>" and
// follows it in the policies and abstract policies that name it.
int rename_service_with_suffix(int session, const std::string &name, conversion_request *request) {
    std::string renamed;
    // Numbers go on past 46 until one is free, so a name is always found.
    for (long n = 1;; ++n) {
        // For the report service the first candidate is "QV-LogViewer-ReportMgr.1", then
        // "QV-LogViewer-ReportMgr.2", and so on.
        renamed = name + "." + std::to_string(n);
        kit::built_xpath taken = kit::xpath("/profile/service-list/service[name={}]", renamed);
        if (!taken) break;
        if (!kit::get(session, *taken)) break;
    }
    // The result stays -1 if one of the two elements cannot be built, so that case is reported
    // too, although nothing was written.
    int result = -1;
    std::optional<std::string> name_xml = kit::element_text("name", renamed);
    std::optional<std::string> service_xml = kit::element_text("service", renamed);
    if (name_xml && service_xml) {
        // The service is renamed first and the references follow only if that worked. They hold
        // the name as their own text, so the old name still finds them after the service has
        // changed.
        result = kit::update(session, kit::write_mode::INTERNAL,
                             kit::xpath("/profile/service-list/service[name={}]/name", name), *name_xml);
        if (result == 0)
            result = rename_references(session, kit::xpath("/profile/policy-list/policy/service[text()={}]", name),
                                       *service_xml);
        if (result == 0)
            result = rename_references(
                session, kit::xpath("/profile/abs-policy-list/abs-policy/service[text()={}]", name), *service_xml);
    }
    if (result != 0) kit::conversion_error(request, kServiceRenameFailed);
    return result;
}

// Three cases: no service of the name, so the built-in one is added; a service with the built-in's
// ports, which is overwritten; or a service with other ports, which is the user's own and is moved
// aside first.
int add_report_manager_service_11_6_0(int session, conversion_request *request) {
    std::optional<std::string> builtin = report_service_xml();
    if (!builtin) return kit::fail(session, "Failed to build the service QV-LogViewer-ReportMgr");
    if (int result = require_section(session, request, "11.6.0", "service list", "/profile/service-list"); result != 0)
        return result;
    const std::string service = *kit::xpath("/profile/service-list/service[name={}]", kReportService);
    if (!kit::exists(session, service))
        return kit::add(session, kit::write_mode::INTERNAL, "/profile/service-list", *builtin, -1);
    // In XPath a comparison with a node set is true when any node in it matches. This therefore
    // tells that the three ports are among the members, not that they are the only ones.
    const bool three_ports =
        kit::exists(session, service +
                                 "/service-item[member/server-port='4121' and member/server-port='4122' and "
                                 "member/server-port='4130']");
    const bool two_ports =
        kit::exists(session, service + "/service-item[member/server-port='4121' and member/server-port='4122']");
    // The position tests supply what the port tests cannot: whether there are more members than
    // the expected three or two.
    const bool third = kit::exists(session, service + "/service-item/member[3]");
    const bool fourth = kit::exists(session, service + "/service-item/member[4]");
    // Ports 4121 and 4122, alone or with 4130, count as the built-in service, which is replaced in
    // place under the same name, so references to it stay valid. With 4121, 4122 and 80 there is a
    // third member that is not 4130, and the service is moved aside; a fourth member next to the
    // three ports has the same effect.
    if ((three_ports && !fourth) || (two_ports && !third)) return kit::update_convert(session, service, *builtin);
    // The move has to succeed first, because it frees the name that the built-in service takes in
    // the next write. Policies that named the user's service follow it to its new name.
    if (int result = rename_service_with_suffix(session, kReportService, request); result != 0) return result;
    return kit::add(session, kit::write_mode::INTERNAL, "/profile/service-list", *builtin, -1);
}

// ---- proxy actions

// The deny page of the built-in HTTP actions: "%CRLF%" ends each line, the
// %(...)% placeholders are filled in by the proxy; four blanks indent each
// level of nesting.
std::string http_deny_page_11_6_0() {
    // The entries are in page order. The first is a header line and the empty second one ends the
    // header, so markup can only start from the third entry on.
    static const struct {
        int depth;
        const char *text;
    } lines[] = {
        {0, "Content-type: text/html; charset=\"utf-8\""},
        {0, ""},
        {0, "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\" "
            "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd\">"},
        {0, "<html lang=\"en\" xml:lang=\"en\" xmlns=\"http://www.w3.org/1999/xhtml\">"},
        {0, "<head>"},
        {1, "<title>%(transaction)% denied by Quorvane HTTP Proxy</title>"},
        {1, "<style type=\"text/css\">"},
        {2, "body {"},
        {3, "font-family: Arial, Helvetica, Verdana, sans-serif;"},
        {3, "font-size: small;"},
        {3, "font-weight: normal;"},
        {3, "color: black;"},
        {2, "}"},
        {2, "div {"},
        {3, "margin-left: auto;"},
        {3, "margin-right: auto;"},
        {3, "text-align: center;"},
        {2, "}"},
        {2, ".box {"},
        {3, "width: 600px;"},
        {3, "background: #F2F2F2;"},
        {3, "border-left: 1px solid #C2C2C2;"},
        {3, "border-right: 1px solid #C2C2C2;"},
        {3, "padding: 20px 10px;"},
        {2, "}"},
        {2, "p {"},
        {3, "text-align: left;"},
        {2, "}"},
        {2, ".red {"},
        {3, "font-weight: bold;"},
        {3, "color: red;"},
        {3, "text-align: center;"},
        {2, "}"},
        {2, ".band {"},
        {3, "height: 20px;"},
        {3, "color: white;"},
        {3, "background: #333333;"},
        {3, "width: 600px;"},
        {3, "border-left: 1px solid #333333;"},
        {3, "border-right: 1px solid #333333;"},
        {3, "padding: 3px 10px 0px 10px;"},
        {2, "}"},
        {2, "div#wrap {"},
        {3, "margin-top: 50px;"},
        {2, "}"},
        {1, "</style>"},
        {0, "</head>"},
        {0, "<body>"},
        {1, "<div id=\"wrap\">"},
        {2, "<div class=\"band\"></div>"},
        {2, "<div class=\"box\">"},
        {3, "<p class=\"red\">%(transaction)% denied by Quorvane HTTP Proxy.</p>"},
        {3, "<p><b>Reason:</b> %(reason)%</p>"},
        {3, "<p>Please contact your administrator for assistance.</p>"},
        {3, "<p>More Details:</p>"},
        {3, "<p>"},
        {4, "<b>Method:</b> %(method)%<br />"},
        {4, "<b>Host:</b> %(url-host)%<br />"},
        {4, "<b>Path:</b> %(url-path)%"},
        {3, "</p>"},
        {2, "</div>"},
        {2, "<div class=\"band\">Quorvane</div>"},
        {1, "</div>"},
        {0, "</body>"},
        {0, "</html>"},
    };
    std::string page;
    // A line of depth 3 starts with 12 blanks. The empty entry of depth 0 adds nothing but
    // "%CRLF%".
    for (const auto &line : lines) page.append(static_cast<size_t>(4 * line.depth), ' ').append(line.text).append("%CRLF%");
    return page;
}

using proxy_action_record = kit::record<proxy_action>;

// A missing action counts as success, so the caller can go through its fixed names without
// checking them first. One field of the decoded action changes and the whole action is written
// back.
int set_http_deny_message_11_6_0(int session, conversion_request *, const char *action_name, const std::string &text) {
    kit::built_xpath xpath = kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]", action_name);
    xmlNodePtr node = kit::first_node(xpath);
    if (node == nullptr) return 0;
    proxy_action_record action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    if (int status = action.decode(node, session); status != 0) return status;
    // An action of the name that holds no HTTP settings has no deny page.
    if (action->config.tag != PROXY_ACTION_CONFIG_TAG_HTTP) return 0;
    // The tag test above must come before this line, since the tag tells which member of `u` is in
    // use.
    if (!kit::set_copy(action->config.u.http.deny_message, text)) return -1;
    std::optional<std::string> xml = action.encode();
    if (!xml) return -1;
    return kit::update_convert(session, *xpath, *xml);
}

// A name that no longer selects an action of type 15 gives 0, so it does not stop the caller's
// loop.
int convert_sip_action(int session, const std::string &name) {
    kit::built_xpath xpath =
        kit::xpath("/profile/proxy-action-list/proxy-action[proxy-type=15 and proxy-name = {}]", name);
    xmlNodePtr node = kit::first_node(xpath);
    if (node == nullptr) return 0;
    proxy_action_record action(KIT_BINDING(proxy_action), "proxy-action");
    if (!action.valid()) return -1;
    if (int status = action.decode(node, session); status != 0) return status;
    // A SIP-typed action without SIP settings has nothing to convert.
    if (action->config.tag != PROXY_ACTION_CONFIG_TAG_SIP) return 0;
    sipConfigType &sip = action->config.u.sip;
    // A registration time-out that is already present is kept. Without one, a general time-out of
    // 300 is copied, so registration gets 300 as well; with 180 none is added. In each of these
    // cases the action is encoded and written back.
    if ((sip.presence & SIPCONFIGTYPE_HAS_REGTIMEOUT) == 0 && sip.timeout.value != 180) {
        sip.presence |= SIPCONFIGTYPE_HAS_REGTIMEOUT;
        // The SIP settings, the time-out, its limits and the log flag each have presence bits of
        // their own, so every level is marked along with the value set in it.
        sip.regTimeout.presence |= SIPCONFIGTYPE_REGTIMEOUT_HAS_VALUE | SIPCONFIGTYPE_REGTIMEOUT_HAS_ACTION;
        sip.regTimeout.value = sip.timeout.value;
        proxy_limits &limits = sip.regTimeout.action;
        limits.action.tag = PROXY_LIMITS_ACTION_TAG_ACTION;
        limits.action.u.action.tag = PROXY_LIMITS_ACTION_CHOICE_TAG_DROP;
        limits.presence |= PROXY_LIMITS_HAS_LOG_ALARM_FLAG;
        limits.log_alarm_flag.presence |= PROXY_LIMITS_GROUP_1_HAS_LOG;
        limits.log_alarm_flag.log = 1;
    }
    std::optional<std::string> xml = action.encode();
    if (!xml) return -1;
    return kit::update_convert(session, *xpath, *xml);
}

int convert_proxy_actions_11_6_0(int session, conversion_request *request) {
    kit::built_xpath limits_xpath =
        kit::xpath("/profile/proxy-action-list/proxy-action[proxy-name={}]/smtp/message/limits", "SMTP-Outgoing");
    if (xmlNodePtr node = kit::first_node(limits_xpath); node != nullptr) {
        kit::record<proxy_limits> limits(KIT_BINDING(proxy_limits), "limits");
        if (!limits.valid()) return -1;
        if (int status = limits.decode(node, session); status != 0) return status;
        limits->action.tag = PROXY_LIMITS_ACTION_TAG_ACTION;
        // The choice is emptied before its new tag is set, so nothing of the action decoded from
        // the store stays behind. The other fields of the limits are written back as they were
        // decoded.
        limits->action.u.action = proxy_limits_action_choice{};
        limits->action.u.action.tag = PROXY_LIMITS_ACTION_CHOICE_TAG_DENY;
        std::optional<std::string> xml = limits.encode();
        if (!xml) return -1;
        if (int result = kit::update_convert(session, *limits_xpath, *xml); result != 0) return result;
        const std::string page = http_deny_page_11_6_0();
        for (const char *name : {"HTTP-Client", "HTTP-Server"})
            if (int result = set_http_deny_message_11_6_0(session, request, name, page); result != 0) return result;
    }
    // Names first: every write replaces a node, so the walk never revisits.
    const std::vector<std::string> names = kit::snapshot_texts(kit::xpath(
        "/profile/proxy-action-list/proxy-action[proxy-type=15 and proxy-name != {}]/proxy-name", "SIP-Client"));
    for (const std::string &name : names)
        if (int result = convert_sip_action(session, name); result != 0) return result;
    return 0;
}

// ---- address groups

// Every text that names an address in the places where a group is used.
std::unordered_set<std::string> used_addresses() {
    // The set also collects names of plain addresses; prune_address_groups_11_6_0 only looks up
    // group names in it. The table has to cover each place that can name a group: a group named
    // only in a place not listed here would be pruned while still in use.
    static const char *const places[] = {
        "/profile/alias-list/alias/alias-member-list/alias-member/address",
        "/profile/ras-user-group-list/ras-user-group/addr-grp-name",
        "/profile/one-to-one-nat-list/one-to-one-nat/real-address",
        "/profile/one-to-one-nat-list/one-to-one-nat/nat-address",
        "/profile/ipsec-action-list/ipsec-action/local-remote-pair-list/local-remote-pair/local-addr",
        "/profile/ipsec-action-list/ipsec-action/local-remote-pair-list/local-remote-pair/remote-addr",
        "/profile/ike-policy-list/ike-policy/peer-addr",
        "/profile/ike-policy-list/ike-policy/peer-auth/ip-addr",
        "/profile/nat-list/nat/nat-item/member/ext-addr-name",
        "/profile/nat-list/nat/nat-item/member/addr-name",
    };
    std::unordered_set<std::string> used;
    for (const char *place : places)
        for (std::string &text : kit::snapshot_texts(kit::xpath(place))) used.insert(std::move(text));
    return used;
}

// The lengths are compared first because the subtraction is unsigned: for "ab" and ".alm", 2 - 4
// would wrap to a huge offset. Neither argument may be null, so the caller tests the group's name
// beforehand.
bool ends_with(const char *text, const char *suffix) {
    const std::string_view t(text), s(suffix);
    return t.size() >= s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
}

// Keeps the groups that can be reached from a use: first those named directly, then those reached
// through membership. The decoded list is relinked to hold just these and is then written back as
// a whole.
int prune_address_groups_11_6_0(int session, conversion_request *request) {
    const char list_xpath[] = "/profile/address-group-list";
    if (int result = require_section(session, request, "11.6.0", "address group list", list_xpath); result != 0)
        return result;
    xmlNodePtr node = kit::first_node(kit::xpath(list_xpath));
    if (node == nullptr) return -1;
    kit::record<Address_Group_List_Type> groups(KIT_BINDING(address_group_list), "address-group-list");
    if (!groups.valid()) return -1;
    if (int status = groups.decode(node, session); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert xml string to C structure(addr_list)");
        return status;
    }
    // A position in `all` stands for its group in `by_name`, `kept` and `order`. Groups without a
    // name get a position too, so that the numbers match the list.
    std::vector<mgmt_list_node *> all;
    std::unordered_map<std::string, size_t> by_name;  // the first group of each name
    std::unordered_map<std::string, size_t> held;     // how many groups hold each name
    for (mgmt_list_node *item = groups->_elemList.head; item != nullptr; item = item->next) {
        const auto *group = static_cast<const Address_Group_Type *>(item->data);
        if (group->name.text != nullptr) {
            // emplace does not overwrite an existing entry, so the first group of a name wins. For
            // the list A, B, A this gives A position 0 and B position 1, while `held` counts 2 for
            // A.
            by_name.emplace(group->name.text, all.size());
            ++held[group->name.text];
        }
        all.push_back(item);
    }
    const std::unordered_set<std::string> used = used_addresses();
    std::vector<bool> kept(all.size(), false);
    std::vector<size_t> order;
    for (size_t i = 0; i < all.size(); ++i) {
        auto *group = static_cast<Address_Group_Type *>(all[i]->data);
        // A group without a name cannot be referred to, so it drops out here along with the unused
        // ones.
        if (group->name.text == nullptr || used.count(group->name.text) == 0) continue;
        if (by_name.at(group->name.text) != i) continue;  // each group once
        // Only groups that are used directly get this property; those added by the next loop are
        // not changed.
        if (ends_with(group->name.text, ".alm")) {
            group->presence |= ADDRESS_GROUP_TYPE_HAS_PROPERTY;
            group->property = 16;
        }
        kept[i] = true;
        order.push_back(i);
    }
    // Groups that kept groups name are kept too, as they stand.
    for (size_t k = 0; k < order.size(); ++k) {
        const auto *group = static_cast<const Address_Group_Type *>(all[order[k]]->data);
        if ((group->presence & ADDRESS_GROUP_TYPE_HAS_ADDR_GROUP_MEMBER) == 0) continue;
        for (mgmt_list_node *m = group->addr_group_member._elemList.head; m != nullptr; m = m->next) {
            const auto *member = static_cast<const Addr_Group_Member_Type_member *>(m->data);
            if (member->address.tag != ADDR_GROUP_MEMBER_TYPE_MEMBER_CHOICE_TAG_ADDR_GROUP_NAME ||
                member->address.u.addr_group_name.text == nullptr)
                continue;
            auto found = by_name.find(member->address.u.addr_group_name.text);
            // A member that names no group in the list is passed over here, but it stays in the
            // group that holds it.
            if (found == by_name.end() || kept[found->second]) continue;
            kept[found->second] = true;
            order.push_back(found->second);
        }
    }
    // A list holds one group of a name: of groups that share a kept name the
    // first stays, and the caller learns which were removed.
    for (size_t index : order) {
        // The name cannot be null: the first loop skips groups without one, and the second reaches
        // groups through `by_name`, which holds only named ones. For the same reason held.at finds
        // an entry.
        const char *name = static_cast<const Address_Group_Type *>(all[index]->data)->name.text;
        const size_t count = held.at(name);
        // For a count of 2 the message says "the second removed", for a count of 3 "the 2 others
        // removed".
        if (count > 1)
            kit::conversion_info_line(request, "The address group '" + kit::message_text(name) + "' was listed " +
                                                   std::to_string(count) + " times: the first was kept, the " +
                                                   (count == 2 ? std::string("second") : std::to_string(count - 1) + " others") +
                                                   " removed.");
    }
    // The list relinked in the new order (its nodes live on the binding heap).
    mgmt_list &list = groups->_elemList;
    // `all` still holds every node, so the old links can be overwritten freely. Directly used
    // groups come first in list order, followed by those found through membership. If no group is
    // in use, an empty list with count 0 is written.
    list.head = list.tail = nullptr;
    list.count = 0;
    for (size_t index : order) {
        mgmt_list_node *item = all[index];
        item->prev = list.tail;
        // The old link may lead to a dropped group, so it is cleared; the next round sets it again
        // if another group follows.
        item->next = nullptr;
        if (list.tail != nullptr)
            list.tail->next = item;
        else
            list.head = item;
        list.tail = item;
        ++list.count;
    }
    std::optional<std::string> xml = groups.encode();
    if (!xml) {
        kit::error(session, kit::ERR_GENERAL, "failed to convert C structure to xml string(addr_list)");
        return -1;
    }
    if (int result = kit::update_convert(session, list_xpath, *xml); result != 0) {
        kit::error(session, kit::ERR_GENERAL, "failed to update xml string(addr_list)");
        return result;
    }
    return 0;
}

// ---- dynamic routing

int refresh_dynamic_routing_policies_11_6_0(int session, conversion_request *) {
    xmlNodePtr node = kit::first_node(kit::xpath("/profile/system-parameters/dynamic-routing"));
    // A configuration without a dynamic routing section has no protocols to refresh, which counts
    // as success.
    if (node == nullptr) return 0;
    kit::record<Dynamic_Routing_Type> routing(KIT_BINDING(dynamic_routing), "dynamic-routing");
    if (!routing.valid()) return -1;
    if (int status = routing.decode(node, session); status != 0) {
        kit::error(session, kit::ERR_GENERAL, "Failed to convert xml2c");
        return status;
    }
    // Disabled routing is reported through the session, but the result is 0, so the release step
    // does not fail because of it.
    if (!routing->dynamic_routing_enabled) {
        kit::error(session, kit::ERR_GENERAL, "Dynamic routing is disabled");
        return 0;
    }
    for (mgmt_list_node *item = routing->routing_protocol_list._elemList.head; item != nullptr; item = item->next) {
        const auto *protocol = static_cast<const Routing_Protocol_List_Type_routing_protocol *>(item->data);
        // The loop does not filter: each protocol in the list goes to the hook, and the first
        // non-zero result ends the worker.
        if (int result = hooks::dynamic_routing_policy_ensure(session, protocol, kit::write_mode::INTERNAL);
            result != 0)
            return result;
    }
    return 0;
}

}  // namespace

// The source release is not used, hence the unnamed parameter. The workers share one signature, so
// another one can join the list; its place there decides when it runs.
int convert_step_11_6_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    for (int (*worker)(int, conversion_request *) :
         {add_report_manager_service_11_6_0, convert_proxy_actions_11_6_0, prune_address_groups_11_6_0,
          refresh_dynamic_routing_policies_11_6_0})
        if (int result = worker(session, request); result != 0) return result;
    return 0;
}

}  // namespace conversion

// Ties the release string to the step function. The workers have internal linkage and are reached
// through that function alone.
KIT_REGISTER(step_11_6_0, conversion::register_step("11.6.0", conversion::convert_step_11_6_0))
