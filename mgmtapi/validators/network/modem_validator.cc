// The dial-up or cellular modem: a telephone number always, an account for
// a dial-up modem, and IPv6 only where the modem supports it and no
// external interface runs it already.
#include "mgmtapi/validators/network/modem_validator.h"

#include <optional>
#include <string>

#include "mgmtapi/bindings/modem.h"
#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/validators/network/interface_item_checks.h"

namespace validators {

namespace {

enum { IP4_ONLY = 0, IP4_6 = 1, IP6_ONLY = 2 };
const char *const kModemXpath = "/profile/system-parameters/modem";
const char *const kQuery = "is_modem_ipv6_enabled";

// The texts of this check go out as class 1, each with its catalogue entry.
int empty_field(int session, const char *text, const char *label) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    kit::catalogue(session, 113, {label, "empty"});
    return -1;
}

int general_refusal(int session, int number, const char *text) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    kit::catalogue(session, number, {text});
    return -1;
}

int ipv6_check(int session) {
    // Off the appliance the platform cannot say; only an explicit "0" means
    // the modem has no IPv6.
    std::optional<std::string> supported = kit::platform_query_text(35, nullptr);
    if (supported && *supported == "0")
        return general_refusal(session, 15, "This modem does NOT support IPv6, please use IP4_ONLY");
    int external = 0;
    int status = is_external_interface_ipv6_enabled(session, &external);
    if (status != 0) return status;
    if (external != 0)
        return general_refusal(session, 208,
                               "The configuration already has IPv6 external interface(s), the modem cannot also has "
                               "IPv6 enabled.");
    return 0;
}

}  // namespace

int modem_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return -1;
    kit::fragment_record<Modem_Type> modem(KIT_BINDING(modem), "modem", xml, session);
    if (modem.status() != 0) return modem.status();
    if (modem->enabled == 0) return 0;
    if (!kit::has_text(modem->primary_dial))
        return empty_field(session, "Telephone number cannot be emtpy.", "Telephone number");
    bool cellular = (modem->presence & MODEM_TYPE_HAS_MODEM3G4G) != 0 && modem->modem3g4g != 0;
    if (!cellular) {
        if (!(modem->presence & MODEM_TYPE_HAS_USERNAME) || !kit::has_text(modem->username))
            return empty_field(session, "Account name cannot be emtpy.", "Account name");
        if (!(modem->presence & MODEM_TYPE_HAS_PASSWORD) || !kit::has_text(modem->password))
            return empty_field(session, "Account password cannot be emtpy.", "Account password");
        if ((modem->presence & MODEM_TYPE_HAS_BUILTIN) && modem->builtin != 0) {
            kit::error(session, kit::ERR_GENERAL, "Builtin modem support is only valid for 3G/4G modems.");
            kit::catalogue(session, 15, {"Invalid builtin modem support for non-3G/4G modem"});
            return -1;
        }
    }
    if (!(modem->presence & MODEM_TYPE_HAS_IP_NODE_TYPE)) {
        kit::error(session, kit::ERR_INFO, "This modem configuration does not have ip-node-type.");
        return 0;
    }
    switch (modem->ip_node_type) {
    case IP6_ONLY:
        return general_refusal(session, 15,
                               "IP6_ONLY is not supported yet, please use either IP4_ONLY or IP4_6 for the modem");
    case IP4_6:
        return ipv6_check(session);
    default:
        return 0;
    }
}

int is_modem_ipv6_enabled(int session, int *answer) {
    // The modem section's own read records a reason when it finds nothing;
    // an absent modem is an answer here, not a fault.
    std::optional<std::string> stored;
    if (kit::exists(session, kModemXpath)) stored = kit::get_for_validation(session, kModemXpath);
    if (!stored) {
        if (answer != nullptr) *answer = 0;
        return 0;
    }
    kit::record<Modem_Type> modem(KIT_BINDING(modem), "modem");
    if (!modem.valid()) return kit::fail(session, "is_modem_ipv6_enabled: out of memory");
    int status = modem.decode(*stored);
    if (status != 0) {
        kit::error(session, kit::ERR_GENERAL, "%s: Breaking because mgmtapi_xml2c failed with rc: [%d]", kQuery,
                   status);
        return status;
    }
    // What it found goes to the caller's list as information entries.
    if (modem->enabled == 0) {
        kit::error(session, kit::ERR_INFO, "%s: Breaking because modem is NOT enabled", kQuery);
        return 0;
    }
    if (!(modem->presence & MODEM_TYPE_HAS_IP_NODE_TYPE)) {
        kit::error(session, kit::ERR_INFO, "%s: This modem configuration does not have ip-node-type.", kQuery);
    } else if (modem->ip_node_type != IP4_ONLY) {
        kit::error(session, kit::ERR_INFO, "%s: Modem has IPv6 enabled", kQuery);
        if (answer != nullptr) *answer = 1;
    } else {
        kit::error(session, kit::ERR_INFO, "%s: Modem does NOT have IPv6 enabled", kQuery);
    }
    return 0;
}

}  // namespace validators

KIT_REGISTER(modem_validator, kit::register_validator("modem", validators::modem_validate))
