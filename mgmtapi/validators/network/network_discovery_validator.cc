// Network discovery: the interfaces chosen for scanning are distinct, exist,
// are switched on when a schedule runs the scan, and lie in a zone where
// scanning is allowed.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

#include "mgmtapi/bindings/network_discovery.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/addr_items.h"
#include "mgmtapi/services/network_queries.h"
#include "mgmtapi/services/text_reads.h"

namespace hooks {

namespace {

using svc::number_of;

// A scheduled scan needs the interface switched on; only physical and
// wireless items carry a switch.
int interface_enabled_check(int session, const std::string &name) {
    // The item type decides whether a switch exists at all, so it is read first. An interface
    // without a readable type is refused here, since nothing could be said about its switch.
    std::optional<int> type = number_of(
        kit::get(session, kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/item/item-type/text()",
                                     name)));
    if (!type) return -1;
    if (*type != 1 && *type != 7) return 0;
    // The two kinds name their switch differently, enabled for a physical item and enable for a
    // wireless one. The path therefore tries both and matches only when one of them is 1.
    if (kit::get_direct(session, kit::xpath("/profile/interface-list/interface[name={}]/if-item-list/"
                                            "item[(physical-if/enabled='1') or (wireless-if/enable='1')]",
                                            name)))
        return 0;
    std::string shown = kit::message_text(name);
    return kit::refuse(session, 525, "You cannot enable %s for the %s interface because it is disabled",
                       {"a scanning schedule", shown});
}

int network_discovery_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return -1;
    kit::record<Network_Discovery_Type> section(KIT_BINDING(network_discovery), "network-discovery");
    if (!section.valid()) return -1;
    int status = section.decode(std::string(xml), session);
    if (status != 0) return status;
    // An absent or empty list gives an empty vector, which is accepted as long as no schedule is
    // switched on.
    std::vector<mgmt_text *> devices = kit::items<mgmt_text>(section->if_list._elemList);
    std::unordered_set<std::string> seen;
    for (const mgmt_text *device : devices) {
        const char *dev = kit::text_of(*device);
        // insert reports false in second when the device was already in the set, so the second
        // occurrence is the one refused. For eth1, eth2, eth1 the walk stops at the third entry.
        if (seen.insert(dev).second) continue;
        std::optional<std::string> name = interface_name_by_dev(session, dev);
        // This runs before the existence check below, so the device may have no interface. The
        // message then shows the device itself.
        std::string shown = kit::message_text(name ? *name : std::string(dev));
        kit::refuse(session, 71, "Duplicate object %s exist", {shown});
        return -1;
    }
    // The schedule and its switch are both optional. Each presence bit is tested before the value
    // behind it is read, and a missing one counts as no schedule.
    bool scheduled = (section->presence & NETWORK_DISCOVERY_TYPE_HAS_SCHEDULE) != 0 &&
                     (section->schedule.presence & SCHEDULE_TYPE_HAS_ENABLED) != 0 && section->schedule.enabled != 0;
    if (scheduled && devices.empty())
        return kit::refuse(session, 524, "You must select at least one interface to configure a scanning schedule.");
    for (const mgmt_text *device : devices) {
        const char *dev = kit::text_of(*device);
        std::optional<std::string> name = interface_name_by_dev(session, dev);
        if (!name) {
            kit::error(session, kit::ERR_VALUE, "Get interface name failed with if-dev-name %s",
                       kit::message_text(dev).c_str());
            return -1;
        }
        // The switch matters only to a scheduled scan, while the zone check applies to every
        // chosen interface.
        if (scheduled && interface_enabled_check(session, *name) != 0) return -1;
        if (interface_zone_check(session, name->c_str(), "network scanning") != 0) return -1;
    }
    return 0;
}

}  // namespace

}  // namespace hooks

KIT_REGISTER(network_discovery_validator, kit::register_validator("network-discovery", hooks::network_discovery_validate))
