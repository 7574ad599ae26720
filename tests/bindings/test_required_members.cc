// A required member is what the encoder needs: in every schema family a
// record without one fails to decode with -209, and decodes with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_muvpn_list.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/auth_domain_list.h"
#include "mgmtapi/bindings/dos_prevention.h"
#include "mgmtapi/bindings/ftp.h"
#include "mgmtapi/bindings/interface_list.h"
#include "mgmtapi/bindings/proxy_action_list.h"
#include "mgmtapi/bindings/smtp.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

class RequiredMembers : public BindingTest {};

struct family_case {
    const char *family;
    const char *schema;
    binding_type type;
    std::string without;  // lacks one required member
    std::string with;     // the same, complete
};

TEST_F(RequiredMembers, MissingFailsInEveryFamilyAndPresentDecodes) {
    const std::string ras = "<auth-domain>Local</auth-domain><virtual-address-list><virtual-address><host-ip-addr>"
                            "10.8.0.1</host-ip-addr></virtual-address></virtual-address-list>"
                            "<global-idle-timeout>1800</global-idle-timeout>";
    const std::vector<family_case> cases = {
        {"policy", "policy/alias-list.xsd", BINDING_RECORD(alias, Alias_Type, "alias"),
         "<alias><name>a</name></alias>", "<alias><name>a</name><alias-member-list/></alias>"},
        {"network", "network/interface-list.xsd", BINDING_RECORD(interface, Interface_Type, "interface"),
         "<interface><garp>0</garp></interface>", "<interface><name>eth1</name><garp>0</garp></interface>"},
        {"vpn (an all group)", "vpn/abs-muvpn-list.xsd",
         BINDING_RECORD(abs_ras_user_group, Abs_Ras_User_Group_Type, "abs-ras-user-group"),
         "<abs-ras-user-group>" + ras + "</abs-ras-user-group>",
         "<abs-ras-user-group>" + ras + "<expiry>480</expiry></abs-ras-user-group>"},
        {"auth", "auth/auth-domain-list.xsd", BINDING_RECORD(Ldaps_Type, Ldaps_Type, "ldaps"),
         "<ldaps><enabled>1</enabled></ldaps>",
         "<ldaps><check-server-certificate>0</check-server-certificate><enabled>1</enabled></ldaps>"},
        {"security", "security/dos-prevention.xsd", BINDING_RECORD(dos_item, Dos_Item_Type, "dos-item"),
         "<dos-item><dos-type>3</dos-type></dos-item>",
         "<dos-item><dos-type>3</dos-type><dos-enable>1</dos-enable></dos-item>"},
        {"proxy", "proxy/ftp.xsd", BINDING_RECORD(ftpConfigType_response, ftpConfigType_response, "response"),
         "<response/>", "<response><masquerading/></response>"},
    };
    for (const family_case &c : cases) {
        SCOPED_TRACE(c.family);
        // What decodes encodes.
        auto encodes_again = [&c](const void *record) {
            char *text = nullptr;
            EXPECT_EQ(_mgmtapi_c2xml(c.type.encode, c.type.root, record, &text, nullptr), 0);
            mgmtapi_free(text);
        };
        run(c.schema, {fails(c.type, c.without, MGMT_BIND_MISSING_REQUIRED, {kMissing}),
                       reads(c.type, c.with, kNotEncoded, encodes_again)});
    }
}

// The proxy and security families let an empty element of a record from the
// shared types stand for the record, but only when the record needs no
// member: a ruleset without its fallthrough, or an action without its
// action, fails to decode like any other record without a required member.
TEST_F(RequiredMembers, AnEmptySharedRecordStandsOnlyWhenItNeedsNothing) {
    const binding_type action = BINDING_RECORD(proxy_action, proxy_action, "proxy-action");
    const binding_type encryption =
        BINDING_RECORD(smtpConfigType_encryption, smtpConfigType_encryption, "encryption");
    auto rules = [](const std::string &tag) { return tree(tag, {tree("fallthrough", {empty("allow")})}); };
    auto imap_action = [&rules](const std::string &headers) {
        const std::string message =
            tree("message", {headers, tree("content-checking", {rules("content-types"), rules("file-patterns")}),
                             empty("spam"), el("maximum-line-length", "1000")});
        return tree("proxy-action", {el("proxy-name", "IMAP-Client"), "<proxy-description></proxy-description>",
                                     el("property", "0"),
                                     tree("imap", {tree("protocol", {el("timeout", "30")}), message,
                                                   empty("anti-virus")})});
    };
    const std::string headers = rules("headers");
    run("security/proxy-action-list.xsd",
        {fails(action, imap_action(empty("headers")), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
         reads(action, imap_action(headers), kSame)});
    run("proxy/smtp.xsd",
        {fails(encryption, tree("encryption", {empty("self_signed")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
         fails(encryption, tree("encryption", {empty("transport")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
         // A list of optional rules needs nothing: empty, it is only present.
         reads(encryption, tree("encryption", {empty("body")}), kSame)});
}

}  // namespace
