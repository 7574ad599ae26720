// Services and IPsec proposals are named by other objects: neither goes
// while something still names it, and a predefined proposal never goes.
#include <optional>
#include <string>

#include "mgmtapi/kit/handler_kit.h"
#include "mgmtapi/services/ref_check.h"

namespace validators {

namespace {

// A service can be held in two places: as a member of another service's group, or directly by an
// abstract policy. Both rows are searched only if the count passed below is 2.
const ref_check_row kServiceUsers[] = {
    {"name", "/profile/service-list/service/service-item/member[service-group-name={}]", "Policy type"},
    {"name", "/profile/abs-policy-list/abs-policy[service={}]", "Policy type"},
};

const ref_check_row kProposalUsers[] = {
    {"name", "/profile/ipsec-action-list/ipsec-action/ipsec-proposal[member={}]", "IPSec proposal"},
};

// Adds and updates pass at once, because only a delete can leave a reference to a service
// dangling.
int service_list_validate(int session, const char *xpath, const char *, char *, const char *) {
    if (kit::operation(session) != kit::OP_DELETE) return 0;
    if (xpath == nullptr) return kit::fail(session, "service delete check without an XPath");
    std::optional<std::string> stored = kit::get_direct(session, xpath);
    if (!stored) {
        kit::error(session, kit::ERR_VALUE, "Policy type doesn't exist.");
        return 0;
    }
    return ref_check_in_use(session, kServiceUsers, 2, "service", stored->c_str());
}

// The predefined test comes before the fetch and the reference search, so a predefined proposal is
// refused with catalogue 41 even when nothing uses it.
int ipsec_proposal_list_validate(int session, const char *xpath, const char *, char *, const char *) {
    if (kit::operation(session) != kit::OP_DELETE) return 0;
    if (xpath == nullptr) return kit::fail(session, "IPSec proposal delete check without an XPath");
    std::string path(xpath);
    // Each predicate also asks for the predefined property; a value inside
    // a literal is never changed.
    if (path.find(']') != std::string::npos) {
        // For example, ipsec-proposal[name='a]b'] becomes ipsec-proposal[name='a]b' and
        // property=2]: the bracket inside the quotes stays, the closing one gains the condition. A
        // path without a predicate has nowhere to put it and skips this test.
        std::string predefined = kit::rewrite_outside_literals(path, "]", " and property=2]");
        if (kit::exists(session, predefined)) {
            kit::catalogue(session, 41);
            return -1;
        }
    }
    // The stored proposal is read by the original path, not by the one narrowed to predefined
    // entries.
    std::optional<std::string> stored = kit::get_direct(session, path);
    if (!stored) {
        kit::error(session, kit::ERR_VALUE, "IPSec proposal doesn't exist.");
        return 0;
    }
    return ref_check_in_use(session, kProposalUsers, 1, "ipsec-proposal", stored->c_str());
}

}  // namespace

}  // namespace validators

KIT_REGISTER(service_list_validator, kit::register_validator("service-list", validators::service_list_validate))
KIT_REGISTER(ipsec_proposal_list_validator,
             kit::register_validator("ipsec-proposal-list", validators::ipsec_proposal_list_validate))
