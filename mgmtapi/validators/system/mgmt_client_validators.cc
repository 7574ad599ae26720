// Management clients: the device is managed by a Management Server or by an
// instance of Arventis Command, never by both, and lists each Arventis
// server once.
#include <memory>
#include <string>
#include <unordered_set>

#include "mgmtapi/bindings/daas_client.h"
#include "mgmtapi/bindings/dvcp_client.h"
#include "mgmtapi/bindings/dxcp_client.h"
#include "mgmtapi/kit/handler_kit.h"

namespace validators {

namespace {

// Reports the missing fragment under the element name given and returns -1, so a validator can
// return the call directly.
int no_fragment(int session, const char *root) {
    kit::error(session, kit::ERR_GENERAL, "No %s fragment given to check", root);
    return -1;
}

// The condition sits in the XPath predicate, so a match existing is the whole answer and its text
// is not looked at.
bool enabled_stored(int session, const char *xpath) {
    return kit::get_for_validation(session, xpath).has_value();
}

// Leaves both a plain error and a catalogue number for one refusal; the text goes through "%s" so
// that a percent sign in it is not read as a format.
int managed_elsewhere(int session, int number, const char *text) {
    kit::error(session, kit::ERR_GENERAL, "%s", text);
    kit::catalogue(session, number);
    return -1;
}

int dvcp_client_validate(int session, const char *, const char *, char *, const char *xml) {
    // Deletes are let through before the null test, because a delete needs no fragment.
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return no_fragment(session, "dvcp-client");
    // The record decodes in its constructor, so status() has to be tested before any field is read
    // through it.
    kit::fragment_record<Dvcp_Client_Type> client(KIT_BINDING(dvcp_client), "dvcp-client", xml, session);
    if (client.status() != 0) return client.status();
    if (enabled_stored(session, "/profile/system-parameters/dxcp-client[enabled=1]"))
        return managed_elsewhere(session, 502,
                                 "You cannot select to manage this device with Management Server because it is "
                                 "already managed by an instance of Arventis Command.");
    return 0;
}

int dxcp_client_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return no_fragment(session, "dxcp-client");
    kit::fragment_record<Dxcp_Client_Type> client(KIT_BINDING(dxcp_client), "dxcp-client", xml, session);
    if (client.status() != 0) return client.status();
    std::unordered_set<std::string> seen;
    // The list is checked whether or not the client is enabled, so a disabled client with a
    // repeated server is refused too.
    for (const mgmt_text *server : kit::items<mgmt_text>(client->server_list._elemList)) {
        // insert().second is false for a text already in the set: with A, B, A the third entry
        // falls through to the refusal. The comparison is exact, letter case included.
        if (seen.insert(kit::text_of(*server)).second) continue;
        return kit::refuse(session, 71, "Duplicated arventis server address %s exists.",
                           {kit::message_text(kit::text_of(*server))});
    }
    // A client that is switched off skips the lookup, so it can be written while the other manager
    // is enabled.
    if (client->enabled != 0 && enabled_stored(session, "/profile/system-parameters/dvcp-client[enabled=1]"))
        return managed_elsewhere(session, 501,
                                 "You cannot select to manage this device with Arventis Command because it is "
                                 "already managed by a Management Server");
    return 0;
}

int daas_client_validate(int session, const char *, const char *, char *, const char *xml) {
    if (kit::operation(session) == kit::OP_DELETE) return 0;
    if (xml == nullptr) return no_fragment(session, "daas-client");
    // The temporary record lives until the end of the return expression, long enough for status()
    // to be read; decoding is the only check made here.
    return kit::fragment_record<Daas_Client_Type>(KIT_BINDING(daas_client), "daas-client", xml, session).status();
}

}  // namespace

}  // namespace validators

KIT_REGISTER(dvcp_client_row, kit::register_validator("dvcp-client", validators::dvcp_client_validate))
KIT_REGISTER(dxcp_client_row, kit::register_validator("dxcp-client", validators::dxcp_client_validate))
KIT_REGISTER(daas_client_row, kit::register_validator("daas-client", validators::daas_client_validate))
