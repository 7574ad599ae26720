// Settings blocks with a few rules each: SNMP managers and DNS servers are
// listed once, routing protocols are of a known kind, and the device
// settings are never deleted.
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/device_conf.h"
#include "mgmtapi/bindings/dns_server_list.h"
#include "mgmtapi/bindings/dynamic_routing.h"
#include "mgmtapi/bindings/snmp_conf.h"
#include "mgmtapi/kit/handler_kit.h"

namespace validators {

namespace {

// Returns -1 along with the message, so that a caller can return the call directly. The checks
// that use it test for a delete first, as a delete passes or is refused whatever its fragment.
int no_fragment(int session, const char *root) {
    kit::error(session, kit::ERR_GENERAL, "No %s fragment given to check", root);
    return -1;
}

// The stations are compared as text, so two spellings of one address count as different, unlike in
// the DNS check below, which parses them. The presence bit is tested before the list is read: a
// block without managers passes.
int snmp_conf_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr) return kit::fail(session, "No XPath given for snmp-conf");
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return no_fragment(session, "snmp-conf");
    kit::fragment_record<Snmp_Conf_Type> conf(KIT_BINDING(snmp_conf), "snmp-conf", xml, session);
    if (conf.status() != 0) return conf.status();
    if ((conf->presence & SNMP_CONF_TYPE_HAS_MGR_STATION_LIST) == 0) return 0;
    std::unordered_set<std::string> seen;
    const auto &stations = conf->mgr_station_list._elemList;
    for (uint32_t i = 0; i < stations.n && i < 3; ++i) {
        // insert() gives false in second when the text is already in the set. With a, b, a the
        // third insert fails and message 71 names a.
        if (seen.insert(kit::text_of(stations.elem[i])).second) continue;
        kit::catalogue(session, 71, {kit::message_text(kit::text_of(stations.elem[i]))});
        return -1;
    }
    return 0;
}

// The first address of the list given twice (parsed, so that two written
// forms of one address are equal). The lists are short: at most three
// servers reach this check.
int same_address_check(int session, const mgmt_list &list) {
    std::vector<mgmt_text *> entries = kit::items<mgmt_text>(list);
    // The texts are tested in a pass of their own, so ipaddr_equal gets no null text from the
    // loops below.
    for (const mgmt_text *entry : entries)
        if (entry->text == nullptr) return kit::fail(session, "Null pointer of ip");
    // Each pair is compared once, since j starts after i: three entries give 0-1, 0-2 and 1-2. A
    // result of 0 from ipaddr_equal means equal.
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j)
            if (kit::ipaddr_equal(entries[i]->text, entries[j]->text) == 0) {
                kit::catalogue(session, 71, {kit::message_text(entries[i]->text)});
                return -1;
            }
    return 0;
}

int dns_server_list_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr) return kit::fail(session, "No XPath given for dns-server-list");
    // Deletes carry no fragment: the servers cannot be checked, so they stay.
    if (xml == nullptr) return kit::fail(session, "dns-server-list cannot be deleted");
    // Declared outside the branch because servers may point into it until the function returns.
    std::unique_ptr<kit::record<Dns_Server_List_Type>> own;
    const Dns_Server_List_Type *servers = kit::request_record<Dns_Server_List_Type>(KIT_BINDING(dns_server_list),
                                                                                    "dns-server-list", xml);
    if (servers == nullptr) {
        own = std::make_unique<kit::record<Dns_Server_List_Type>>(KIT_BINDING(dns_server_list), "dns-server-list");
        int status = own->valid() ? own->decode(std::string(xml), session) : -1;
        if (status != 0) {
            kit::error(session, kit::ERR_BRIDGE_RECORD, "Failed to call mgmtapi_xml2c for dns-server-list");
            return status;
        }
        servers = own->get();
    }
    size_t total = servers->dns_entry.count + servers->dns6_entry.count;
    // The limit covers both lists together: two IPv4 and two IPv6 servers make 4 and are refused
    // with message 212, while two and one go on to the comparison.
    if (total >= 4) {
        kit::catalogue(session, 212);
        return -1;
    }
    // A single server has nothing to be equal to. With more, each list is compared within itself,
    // the IPv6 one after the IPv4 one has passed.
    if (total < 2) return 0;
    if (same_address_check(session, servers->dns_entry) != 0) return -1;
    return same_address_check(session, servers->dns6_entry);
}

// The syntax of one protocol's configuration text; every text is accepted.
int protocol_conf_check(int type, const std::string &conf) {
    (void)type;
    (void)conf;
    return 0;
}

int dynamic_routing_validate(int session, const char *xpath, const char *, char *, const char *xml) {
    if (xpath == nullptr && xml == nullptr) return kit::fail(session, "No XPath or fragment given for dynamic-routing");
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return no_fragment(session, "dynamic-routing");
    kit::fragment_record<Dynamic_Routing_Type> routing(KIT_BINDING(dynamic_routing), "dynamic-routing", xml, session);
    if (routing.status() != 0) return routing.status();
    for (const auto *protocol :
         kit::items<Routing_Protocol_List_Type_routing_protocol>(routing->routing_protocol_list._elemList)) {
        std::string conf;
        for (const mgmt_text *line : kit::items<mgmt_text>(protocol->protocol_conf._elemList)) {
            conf += kit::text_of(*line);
            // Ends the joined text with a newline before the next line is added. The empty() test
            // has to come first, because back() on an empty string is undefined; it matters when
            // the first line is empty.
            if (conf.empty() || conf.back() != '\n') conf += '\n';
        }
        // Types 1 to 5 are accepted, so 0 and 6 are refused. The first refused protocol ends the
        // check.
        if (protocol->protocol_type < 1 || protocol->protocol_type > 5) {
            kit::error(session, kit::ERR_GENERAL, "Unknown dynamic routing protocol type %u",
                       static_cast<unsigned>(protocol->protocol_type));
            return -1;
        }
        if (protocol_conf_check(protocol->protocol_type, conf) != 0) return -1;
    }
    return 0;
}

// Decoding is the whole check here: the record is a temporary whose status is read before it goes
// away.
int device_conf_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return kit::fail(session, "device-conf cannot be deleted");
    if (xml == nullptr) return no_fragment(session, "device-conf");
    return kit::fragment_record<Device_Conf_Type>(KIT_BINDING(device_conf), "device-conf", xml, session).status();
}

}  // namespace

}  // namespace validators

// The checks sit in an unnamed namespace, so these registrations are what makes them reachable
// from other files, each under the root name of its block.
KIT_REGISTER(snmp_conf_row, kit::register_validator("snmp-conf", validators::snmp_conf_validate))
KIT_REGISTER(dns_server_list_row, kit::register_validator("dns-server-list", validators::dns_server_list_validate))
KIT_REGISTER(dynamic_routing_row, kit::register_validator("dynamic-routing", validators::dynamic_routing_validate))
KIT_REGISTER(device_conf_row, kit::register_validator("device-conf", validators::device_conf_validate))
