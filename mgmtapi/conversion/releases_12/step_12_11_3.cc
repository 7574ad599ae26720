// Releases 12.11.3 and 12.11.9: the web-filter service's cloud host let
// through the blocked-sites exceptions and the global exception rules; the
// OSPFv3 interface lines rewritten into the form that names the area per
// interface.
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/dynamic_routing.h"
#include "mgmtapi/bindings/proxy_common_types.h"
#include "mgmtapi/conversion/releases_12/step_12_11_0.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {
namespace {

// ---- 12.11.3

int add_sitegate_cloud_site_exception_12_11_3(int session) {
    const char kList[] = "/profile/system-parameters/blocked-ip-exception-list";
    // Without the exception list there is no list to let the host through.
    if (!kit::exists(session, std::string(kList))) return 0;
    kit::built_xpath existing = kit::xpath(
        "/profile/system-parameters/blocked-ip-exception-list/exception-ip[ip-type=7 and domain={}]", kSitegateCloudHost);
    if (!existing) return -1;
    if (kit::exists(session, existing)) return 0;
    kit::record<Exception_Ip_Type> exception(KIT_BINDING(exception_ip), "exception-ip");
    if (!exception.valid()) return -1;
    exception->ip_type = 7;
    exception->address.tag = EXCEPTION_IP_ADDRESS_TAG_DOMAIN;
    if (!kit::set_copy(exception->address.u.domain.domain, kSitegateCloudHost) ||
        !kit::set_copy(exception->description, "Default exception for Sitegate"))
        return -1;
    exception->reason = 0;
    exception->presence |= EXCEPTION_IP_TYPE_HAS_DESCRIPTION | EXCEPTION_IP_TYPE_HAS_REASON;
    std::optional<std::string> xml = exception.encode();
    if (!xml) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, kList, *xml, -1);
}

int add_sitegate_cloud_exception_rule_12_11_3(int session) {
    const std::string name = "Lemmox Security (Web Cloud Access Control)";
    const std::string pattern = std::string(kSitegateCloudHost) + "/*";
    const char kList[] = "/profile/sitegate-global-exception-list";
    // A file without the list gets an empty one, not the default rules it never had.
    if (int result = kit::add_if_absent(session, "/profile", kList, "<sitegate-global-exception-list/>"); result != 0)
        return result;
    if (sitegate_exception_rule_exists(session, name, pattern)) return 0;
    // Without a ruleset nothing takes the rule; the conversion goes on.
    const std::string ruleset = std::string(kList) + "/sitegate-global-exception[1]";
    if (!kit::exists(session, ruleset)) return 0;
    std::optional<std::string> rule = sitegate_exception_rule_xml(name, PROXY_RULE_MATCH_TAG_PATTERN, pattern);
    if (!rule) return -1;
    return kit::add(session, kit::write_mode::INTERNAL, ruleset, *rule, -1);
}

// ---- 12.11.9

std::vector<std::string> words_of(const char *line) {
    std::vector<std::string> words;
    std::string word;
    for (const char *c = line; *c != '\0'; ++c) {
        if (*c == ' ' || *c == '\t' || *c == '\n') {
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += *c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

// The daemon's lines with every "interface <name> area <area>" line moved
// before the router line as "interface <name>" and " ipv6 ospf6 area <area>";
// nullopt when nothing is to change.
std::optional<std::vector<std::string>> ospf6_lines_converted(const std::vector<const mgmt_text *> &lines) {
    struct interface_line {
        size_t index;
        std::string name, area;
    };
    std::vector<interface_line> kept;
    std::optional<size_t> router;
    for (size_t i = 0; i < lines.size(); ++i) {
        const char *text = kit::text_of(*lines[i]);
        if (std::strstr(text, "ipv6 ospf6 area") != nullptr) return std::nullopt;  // already converted
        const std::vector<std::string> words = words_of(text);
        if (words.size() >= 2 && words[0] == "router" && words[1] == "ospf6") router = i;
        else if (words.size() >= 4 && words[0] == "interface" && words[2] == "area")
            kept.push_back({i, words[1], words[3]});
    }
    if (kept.empty() || !router) return std::nullopt;
    std::vector<bool> dropped(lines.size(), false);
    for (const interface_line &k : kept) dropped[k.index] = true;
    std::vector<std::string> out;
    out.reserve(lines.size() + kept.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i == *router)
            for (const interface_line &k : kept) {
                out.push_back("interface " + k.name);
                out.push_back(" ipv6 ospf6 area " + k.area);
            }
        if (!dropped[i]) out.push_back(kit::text_of(*lines[i]));
    }
    return out;
}

int convert_ospf6_interface_areas_12_11_9(int session) {
    const char kRouting[] = "/profile/system-parameters/dynamic-routing";
    xmlNodePtr node = kit::first_node(kit::xpath(kRouting));
    if (node == nullptr) return 0;
    kit::record<Dynamic_Routing_Type> routing(KIT_BINDING(dynamic_routing), "dynamic-routing");
    if (!routing.valid()) return -1;
    if (int status = routing.decode(node, session); status != 0) return status;
    Routing_Protocol_List_Type_routing_protocol *ospf6 = nullptr;
    for (auto *protocol : kit::items<Routing_Protocol_List_Type_routing_protocol>(routing->routing_protocol_list._elemList))
        if (protocol->protocol_type == 5) {
            ospf6 = protocol;
            break;
        }
    if (ospf6 == nullptr || !(ospf6->presence & ROUTING_PROTOCOL_LIST_TYPE_ROUTING_PROTOCOL_HAS_PROTOCOL_CONF)) return 0;
    mgmt_list &conf = ospf6->protocol_conf._elemList;
    const std::vector<const mgmt_text *> lines = kit::items<const mgmt_text>(conf);
    std::optional<std::vector<std::string>> converted = ospf6_lines_converted(lines);
    if (!converted) return 0;
    // The list built again from the new lines (its nodes live on the binding heap).
    conf.head = conf.tail = nullptr;
    conf.count = 0;
    for (const std::string &line : *converted) {
        auto *item = static_cast<mgmt_text *>(kit::heap_alloc(sizeof(mgmt_text)));
        if (item == nullptr || !kit::set_copy(*item, line) ||
            kit::item_append(protocol_conf_append, &ospf6->protocol_conf, item) <= 0)
            return -1;
    }
    std::optional<std::string> xml = routing.encode();
    if (!xml) return -1;
    // The public update, so that the dynamic-routing hook sees the new lines.
    return kit::update(session, kit::write_mode::PUBLIC, kRouting, *xml);
}

}  // namespace

int convert_step_12_11_3(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    if (int result = add_sitegate_cloud_site_exception_12_11_3(session); result != 0) return result;
    return add_sitegate_cloud_exception_rule_12_11_3(session);
}

int convert_step_12_11_9(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return convert_ospf6_interface_areas_12_11_9(session);
}

}  // namespace conversion

KIT_REGISTER(step_12_11_3, conversion::register_step("12.11.3", conversion::convert_step_12_11_3))
KIT_REGISTER(step_12_11_9, conversion::register_step("12.11.9", conversion::convert_step_12_11_9))
