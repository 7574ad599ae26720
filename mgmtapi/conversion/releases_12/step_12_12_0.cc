// Releases 12.12.0 and 2026.2.0: WireGuard gets its own trace item; the
// sandbox analysis server settings are cleared.
#include <optional>
#include <string>

#include "mgmtapi/bindings/apt.h"
#include "mgmtapi/bindings/trace_conf.h"
#include "mgmtapi/conversion/shared_steps.h"
#include "mgmtapi/kit/handler_kit.h"

namespace conversion {
namespace {

const int kWireguardTrace = 54;

int add_default_wireguard_log_level(int session, conversion_request *request, const char *release) {
    if (request == nullptr) return -1;
    const char kSystem[] = "/profile/system-parameters";
    const std::string at = std::string(kSystem) + "/trace-conf";
    kit::record<Trace_Conf_Type> settings(KIT_BINDING(trace_conf), "trace-conf");
    if (!settings.valid()) return -1;
    const int read = read_stored(session, at, settings, session);
    if (read < 0) return read;
    const bool created = read == 0;
    if (created) {
        if (int result = require_section(session, request, release, "system-parameters settings", kSystem); result != 0)
            return result;
        if (int status = settings.decode(
                std::string("<trace-conf><trace-item><trace-type>1</trace-type><trace-level>1</trace-level>"
                            "</trace-item></trace-conf>"),
                session);
            status != 0)
            return status;
    }
    if (int result = add_trace_item_if_absent(settings.get(), kWireguardTrace); result != 0) return result;
    std::optional<std::string> xml = settings.encode();
    if (!xml) return -1;
    // Written back even when the item was there, as the settings' own form.
    if (created) return kit::add(session, kit::write_mode::INTERNAL, kSystem, *xml, -1);
    return kit::update_convert(session, at, *xml);
}

int convert_apt_2026_2_0(int session, conversion_request *) {
    const char kApt[] = "/profile/system-parameters/apt";
    xmlNodePtr node = kit::first_node(kit::xpath(kApt));
    if (node == nullptr) return 0;
    kit::record<Apt_Type> apt(KIT_BINDING(apt), "apt");
    if (!apt.valid()) return -1;
    if (int status = apt.decode(node, session); status != 0) {
        kit::fail(session, "failed to convert xml to Apt_Type structure");
        return status;
    }
    // The server's address and credentials go; a present server stays, off.
    Apt_Server_Type &server = apt->server;
    server.enabled = 0;
    server.host = Apt_Server_Host_Type{};
    server.presence &= ~(APT_SERVER_TYPE_HAS_CREDENTIAL | APT_SERVER_TYPE_HAS_SERVICE_KEY | APT_SERVER_TYPE_HAS_API_TOKEN |
                         APT_SERVER_TYPE_HAS_USERNAME);
    std::optional<std::string> xml = apt.encode();
    if (!xml) return kit::fail(session, "failed to convert to xml for apt cfg");
    return kit::update_convert(session, kApt, *xml);
}

}  // namespace

int convert_step_12_12_0(int session, conversion_request *request, const char *) {
    return add_default_wireguard_log_level(session, request, "12.12.0");
}

int convert_step_2026_2_0(int session, conversion_request *request, const char *) {
    if (request == nullptr) return -1;
    // The sandbox settings are only reported: the trace item decides the step.
    if (convert_apt_2026_2_0(session, request) != 0) kit::error(session, kit::ERR_GENERAL, "convert_apt_2026_2_0 failed");
    const int result = add_default_wireguard_log_level(session, request, "2026.2.0");
    if (result != 0) kit::error(session, kit::ERR_GENERAL, "add_default_wireguard_log_level failed");
    return result;
}

}  // namespace conversion

KIT_REGISTER(step_12_12_0, conversion::register_step("12.12.0", conversion::convert_step_12_12_0))
KIT_REGISTER(step_2026_2_0, conversion::register_step("2026.2.0", conversion::convert_step_2026_2_0))
