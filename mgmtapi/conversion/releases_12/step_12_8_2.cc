// Release 12.8.2: the appliance models of the port table get a disabled
// optional interface for every port of the model that no interface uses.
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/conversion/chain.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/objects/names.h"

namespace conversion {
namespace {

const char kInterfaceList[] = "/profile/interface-list";

// The port numbers of the physical items of the stored interfaces.
std::unordered_set<long> used_ports() {
    // A set, because several interfaces may name the same port and only membership matters later.
    std::unordered_set<long> used;
    for (const std::string &text : kit::snapshot_texts(
             kit::xpath("/profile/interface-list/interface/if-item-list/item[item-type=1]/physical-if/if-num"))) {
        const char *begin = text.c_str();
        char *end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so a leftover value
        // would make a good number look bad.
        errno = 0;
        const long number = std::strtol(begin, &end, 10);
        // No digits or a number out of range: the text is skipped and marks no port as used.
        if (end == begin || errno != 0) continue;
        while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
        // Only blanks may follow the digits: "3 " counts as port 3, while "3a" is dropped.
        if (*end == '\0') used.insert(number);
    }
    return used;
}

// The disabled optional interface of port `port` named `name`.
std::optional<std::string> optional_interface_xml(int port, const std::string &name) {
    // The number goes into three places: port 3 gets if-num 3, the device eth3 and the address
    // 10.0.3.1.
    const std::string n = std::to_string(port);
    kit::tree_fragment f("interface");
    f.add(nullptr, "name", name);
    f.add(nullptr, "description", "");
    f.add(nullptr, "property", "0");
    // The inner call creates the list and returns its node, which then becomes the parent of the
    // item; the same nesting is used further down.
    xmlNodePtr item = f.add(f.add(nullptr, "if-item-list"), "item");
    f.add(item, "item-type", "1");
    xmlNodePtr physical = f.add(item, "physical-if");
    f.add(physical, "if-num", n);
    f.add(physical, "if-dev-name", "eth" + n);
    f.add(physical, "enabled", "0");
    f.add(physical, "if-property", "3");
    f.add(physical, "ip", "10.0." + n + ".1");
    f.add(physical, "netmask", "255.255.255.0");
    xmlNodePtr swap = f.add(physical, "swap-if");
    f.add(swap, "has-hardware-port", "0");
    f.add(swap, "module-type", "-1");
    f.add(physical, "mtu", "1500");
    f.add(physical, "auto-negotiation", "1");
    f.add(physical, "link-speed", "100");
    f.add(physical, "mac-address-enable", "0");
    f.add(physical, "mac-address", "");
    f.add(physical, "full-duplex", "1");
    f.add(physical, "secondary-ip-list");
    f.add(physical, "anti-spoof", "2");
    f.add(physical, "anti-scan", "0");
    f.add(physical, "block-notification", "0");
    f.add(physical, "dos-prevention", "1");
    f.add(physical, "intra-inspection", "0");
    f.add(f.add(physical, "dhcp-server"), "server-type", "0");
    f.add(physical, "vpn-df-bit", "0");
    xmlNodePtr qos = f.add(physical, "qos");
    f.add(qos, "max-link-bandwidth", "0");
    xmlNodePtr marking = f.add(qos, "qos-marking");
    f.add(marking, "marking-field", "2");
    f.add(f.add(marking, "marking-method"), "marking-type", "0");
    f.add(marking, "priority-method", "0");
    f.add(f.add(physical, "static-mac-ip-binds"), "restrict-traffic", "0");
    f.add(f.add(physical, "static-mac-acl"), "enable", "0");
    return kit::tree_text(f);
}

// The name of the optional interface of `port`: "Optional-<port - 1>" (plain
// "Optional" for port 0, which has no such number), moved to the list's
// first free "<name>.<n>" when an interface holds it already, so that no
// stored interface is ever overwritten.
std::optional<std::string> optional_interface_name(int session, int port) {
    // Names run one behind the port number: port 1 is "Optional-0" and port 5 is "Optional-4".
    const std::string wanted = port > 0 ? "Optional-" + std::to_string(port - 1) : std::string("Optional");
    kit::built_xpath taken = kit::xpath("/profile/interface-list/interface[name={}]", wanted);
    if (!taken) return std::nullopt;
    if (!kit::exists(session, taken)) return wanted;
    return objects::unique_name(session, kInterfaceList, wanted.c_str(), nullptr);
}

// Walks the ports of the model and adds an interface for each one not in use. An empty model, an
// unlisted model and a configuration without interfaces all end with 0, so the conversion goes on.
int add_optional_interfaces_by_model(int session, conversion_request *request) {
    if (request->model == nullptr || request->model[0] == '\0') {
        kit::conversion_info_line(request, "No appliance model was given: no optional interfaces were added.");
        return 0;
    }
    const kit::model_table *table = kit::model_table_for(request, "optional-interface-ports");
    // A missing table is a failure, unlike a model the table does not list, which ends quietly
    // just below.
    if (table == nullptr) return -1;
    const std::optional<long long> ports = table->exact(request->model);
    if (!ports || *ports <= 0) return 0;
    // Without an interface list there is no list to complete.
    if (!kit::exists(session, kInterfaceList)) return 0;
    // One reading before the loop is enough: an interface added in a round uses only that round's
    // port, which the loop does not visit again.
    const std::unordered_set<long> used = used_ports();
    // With five ports and ports 0 and 1 in use, the loop adds eth2, eth3 and eth4, by default
    // named Optional-1 to Optional-3.
    for (int port = 0; port < *ports; ++port) {
        if (used.count(port) != 0) continue;
        // The name is looked up in every round instead of being fixed in advance, as a wanted name
        // may belong to an interface of quite another port.
        const std::optional<std::string> name = optional_interface_name(session, port);
        if (!name) return kit::fail(session, "Failed to find a free name for an optional interface");
        const std::optional<std::string> xml = optional_interface_xml(port, *name);
        kit::built_xpath at = kit::xpath("/profile/interface-list/interface[name={}]", *name);
        if (!xml || !at) return kit::fail(session, "Failed to build an optional interface");
        // A failure ends the loop at this port; interfaces added in earlier rounds are not removed
        // here.
        if (int result = kit::update_or_add(session, *at, *xml); result != 0) return result;
    }
    return 0;
}

}  // namespace

// The request is checked here because the worker reads its model without a test of its own.
int convert_step_12_8_2(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    return add_optional_interfaces_by_model(session, request);
}

}  // namespace conversion

KIT_REGISTER(step_12_8_2, conversion::register_step("12.8.2", conversion::convert_step_12_8_2))
