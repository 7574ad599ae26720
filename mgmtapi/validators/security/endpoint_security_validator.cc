// An endpoint security section names each mobile OS version at most once
// per platform (the same version may appear for Android and for iOS).
#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/endpoint_security.h"
#include "mgmtapi/kit/handler_kit.h"

namespace hooks {

int endpoint_security_validate(int session, const char *xpath, const char *step, char *scratch, const char *xml);

namespace {

// Stops at the first repeat: with 12, 13, 12 the third insert fails and the answer is -1 after one
// error and one catalogue entry.
int versions_unique(int session, const Os_Ver_List_Type &list) {
    if (list._elemList.count <= 1) return 0;
    std::unordered_set<std::string> seen;
    for (const mgmt_text *version : kit::items<mgmt_text>(list._elemList)) {
        const std::string text = kit::text_of(*version);
        // The set compares the full text; the message_text form serves the messages alone.
        if (!seen.insert(text).second) {
            const std::string shown = kit::message_text(text, 63);
            kit::error(session, kit::ERR_GENERAL, "Duplicate endpoint security %s exists.", shown.c_str());
            kit::catalogue(session, 71, {shown.c_str()});
            return -1;
        }
    }
    return 0;
}

}  // namespace

int endpoint_security_validate(int session, const char *, const char *, char *, const char *xml) {
    // Tested before the fragment, so a delete passes without one, while another operation that
    // brings none is refused.
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return -1;
    kit::record<Endpoint_Security_Type> section(KIT_BINDING(endpoint_security), "endpoint-security");
    if (!section.valid()) return kit::fail(session, "Failed to allocate endpoint-security");
    if (int rc = section.decode(xml, session); rc != 0) return rc;
    // Each call fills a set of its own, so version 14 under Android and again under iOS passes. A
    // failure here returns at once, and the iOS list is then not looked at.
    if (int rc = versions_unique(session, section->compliance.android.os_ver_list); rc != 0) return rc;
    return versions_unique(session, section->compliance.ios.os_ver_list);
}

}  // namespace hooks

KIT_REGISTER(endpoint_security_validator_row,
             kit::register_validator("endpoint-security", hooks::endpoint_security_validate))
