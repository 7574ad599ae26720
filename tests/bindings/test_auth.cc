// Authentication domains: the domain list, the server choice and the server
// records of every kind (own database, RADIUS, LDAP and LDAPS, SAML, OpenID
// Connect).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/abs_account_list.h"
#include "mgmtapi/bindings/abs_auth_group_list.h"
#include "mgmtapi/bindings/abs_user_group_list.h"
#include "mgmtapi/bindings/account_list.h"
#include "mgmtapi/bindings/auth_domain_list.h"
#include "mgmtapi/bindings/auth_global_setting.h"
#include "mgmtapi/bindings/auth_group_list.h"
#include "mgmtapi/bindings/auth_portal_list.h"
#include "mgmtapi/bindings/logon_banner.h"
#include "mgmtapi/bindings/radius_sso.h"
#include "mgmtapi/bindings/saml_sso.h"
#include "mgmtapi/bindings/single_sign_on.h"
#include "mgmtapi/bindings/terminal_service.h"
#include "mgmtapi/bindings/user_group_list.h"
#include "mgmtapi/mgmtapi.h"

namespace {

using namespace bindings_test;
using namespace bindings_test::rows;

// Runs tables of XML fragments through the generated decode and encode functions for domains,
// groups, accounts, login settings, sign-on and portal pages. Small builders assemble valid
// fragments as text, a test lists one row per case, and run() passes the table with a single
// schema file to the harness. A decode row compares status, error texts and re-encoded text, while
// a row with a fill callback starts from an initialised record and tests the encoder alone. Check
// callbacks look inside the decoded record where text cannot show the result, such as choice tags,
// list counts and presence bits. The last test instead writes a domain through the C interface
// with validation on.
const char *const kDomainSchema = "auth/auth-domain-list.xsd";

// Rows keep a pointer to their binding_type and not a copy, so these descriptors sit at namespace
// scope, where they outlive every table that refers to them.
const binding_type kDomainList = BINDING_RECORD(auth_domain_list, Auth_Domain_List_Type, "auth-domain-list");
const binding_type kDomain = BINDING_RECORD(auth_domain, Auth_Domain_Type, "auth-domain");
// Here the function prefix and the record type share one name. The macro pastes its first argument
// onto _init, _decode, _encode and _free and takes sizeof of the second, so the two must be given
// separately even when they are equal.
const binding_type kKelbryn = BINDING_RECORD(Kelbryn_Type, Kelbryn_Type, "kelbryn");
const binding_type kRadius = BINDING_RECORD(Radius_Type, Radius_Type, "radius");
const binding_type kLdap = BINDING_RECORD(Ldap_Type, Ldap_Type, "ldap");
const binding_type kLdaps = BINDING_RECORD(Ldaps_Type, Ldaps_Type, "ldaps");
// The prefix and the record differ here: the functions are auth_domain_saml_init and so on, while
// the size comes from Saml_Type and the root tag is saml.
const binding_type kSaml = BINDING_RECORD(auth_domain_saml, Saml_Type, "saml");
const binding_type kContact = BINDING_RECORD(Saml_Contact_Type, Saml_Contact_Type, "support-contact");
const binding_type kOidc = BINDING_RECORD(auth_domain_oidc, Oidc_Type, "oidc");

// One call of run() checks against one schema file. The plain and the abs sections live in
// different files, so a test that covers both makes two calls.
const char *const kGroupSchema = "auth/auth-group-list.xsd";
const char *const kAbsGroupSchema = "auth/abs-auth-group-list.xsd";
const binding_type kGroupList = BINDING_RECORD(auth_group_list, Auth_Group_List_Type, "auth-group-list");
const binding_type kGroup = BINDING_RECORD(auth_group, Auth_Group_Type, "auth-group");
const binding_type kAbsGroupList = BINDING_RECORD(abs_auth_group_list, Abs_Auth_Group_List_Type, "abs-auth-group-list");
const binding_type kAbsGroup = BINDING_RECORD(abs_auth_group, Abs_Auth_Group_Type, "abs-auth-group");

const char *const kUserGroupSchema = "auth/user-group-list.xsd";
const char *const kAbsUserGroupSchema = "auth/abs-user-group-list.xsd";
const binding_type kUserGroupList = BINDING_RECORD(user_group_list, User_Group_List_Type, "user-group-list");
const binding_type kUserGroup = BINDING_RECORD(user_group, User_Group_Type, "user-group");
const binding_type kAbsUserGroupList =
    BINDING_RECORD(abs_user_group_list, Abs_User_Group_List_Type, "abs-user-group-list");
const binding_type kAbsUserGroup = BINDING_RECORD(abs_user_group, Abs_User_Group_Type, "abs-user-group");

const char *const kAccountSchema = "auth/account-list.xsd";
const char *const kAbsAccountSchema = "auth/abs-account-list.xsd";
const binding_type kAccountList = BINDING_RECORD(account_list, Account_List_Type, "account-list");
const binding_type kAccount = BINDING_RECORD(account, Account_Type, "account");
const binding_type kAbsAccountList = BINDING_RECORD(abs_account_list, Abs_Account_List_Type, "abs-account-list");
const binding_type kAbsAccount = BINDING_RECORD(abs_account, Abs_Account_Type, "abs-account");

// No schema constant goes with the settings sections; their tests spell the file name in the run()
// call, as each file serves one test.
const binding_type kGlobal = BINDING_RECORD(auth_global_setting, Auth_Global_Setting_Type, "auth-global-setting");
const binding_type kSamlSso = BINDING_RECORD(saml_sso, Saml_Sso_Type, "saml-sso");
const binding_type kSso = BINDING_RECORD(single_sign_on, Single_Sign_On_Type, "single-sign-on");
const binding_type kAgent = BINDING_RECORD(Agent_Type, Agent_Type, "agent");
const binding_type kRadiusSso = BINDING_RECORD(radius_sso, Radius_SSO_Type, "radius-sso");

// Sections that are only ever read: the rows never encode them.
const binding_type kPortalList = BINDING_READ_ONLY(auth_portal_list, Auth_Portal_List_Type, "auth-portal-list");
const binding_type kPortal = BINDING_READ_ONLY(auth_portal, Auth_Portal_Type, "auth-portal");
const binding_type kTerminal = BINDING_READ_ONLY(terminal_service, Terminal_Service_Type, "terminal-service");
const binding_type kBanner = BINDING_READ_ONLY(logon_banner, Logon_Banner_Type, "logon-banner");

// The required children of a RADIUS server, in schema order; `over` replaces
// the child of the same name.
std::vector<std::string> radius_required(const std::vector<std::string> &over = {}) {
    // Every value here is valid, so a case that overrides one child can fail for that child alone.
    // The order matters as well: RadiusServers swaps entries by index.
    std::vector<std::string> base = {el("server-port", 1812), el("auth-method", 1), el("secret", "s3cret"),
                                     el("timeout", 10),       el("retry", 3),       el("group-attr-type", 11),
                                     el("deadtime", 600)};
    // An override names its target by its own tag. One that matches no child in the base changes
    // nothing and raises no error, so children outside this list, such as enabled or
    // dead-detect-enabled, have to be appended by the caller.
    for (const std::string &o : over) {
        // Cuts the tag name out of the override, from after the "<" up to the first ">", "/" or
        // blank. For "<retry>5</retry>" the ">" is at index 6, so substr(1, 5) gives "retry"; for
        // an empty element such as "<deadtime/>" the "/" ends the name.
        std::string tag = o.substr(1, o.find_first_of(">/ ") - 1);
        // The comparison starts behind the "<" and includes the closing ">", so a tag that is
        // merely the beginning of a longer one does not match. The whole child is replaced in its
        // place, which keeps the order of the list.
        for (std::string &b : base)
            if (b.compare(1, tag.size() + 1, tag + ">") == 0) b = o;
    }
    return base;
}
// A complete server element that decodes and re-encodes unchanged as long as the overrides are
// valid.
std::string radius(const std::vector<std::string> &over = {}) { return tree("radius", radius_required(over)); }

// Follows the same override scheme as radius_required, with the required children of an LDAP
// server. The optional timeout is not among them, so passing it as an override would be dropped
// without a trace; the tests append it with + instead.
std::vector<std::string> ldap_required(const std::vector<std::string> &over = {}) {
    // These values equal the defaults of empty elements for the port, group-attr-name,
    // login-id-attr and deadtime. A test of defaults therefore writes its own list of empty
    // elements and does not build on this one.
    std::vector<std::string> base = {el("server-port", 389),   el("search-base", "dc=example,dc=com"),
                                     el("group-attr-name", "memberOf"), el("search-user-dn", "cn=admin"),
                                     el("search-user-pwd", "pw"),       el("login-id-attr", "uid"),
                                     el("deadtime", 180)};
    for (const std::string &o : over) {
        std::string tag = o.substr(1, o.find_first_of(">/ ") - 1);
        for (std::string &b : base)
            if (b.compare(1, tag.size() + 1, tag + ">") == 0) b = o;
    }
    return base;
}
std::string ldap(const std::vector<std::string> &over = {}) { return tree("ldap", ldap_required(over)); }

// Adds nothing of its own: name and type are required, so every valid case has to pass both, in
// that order.
std::string domain(const std::vector<std::string> &children) { return tree("auth-domain", children); }

// Builds a check for the server choice of a decoded domain: which kind was read and how many
// servers of it. The callback captures both numbers by value because it runs later, when the
// harness works through the table.
std::function<void(const void *)> server_tag(uint16_t tag, uint32_t count) {
    return [tag, count](const void *r) {
        const auto *d = static_cast<const Auth_Domain_Type *>(r);
        EXPECT_EQ(d->server.tag, tag);
        // With tag 0 no server was read and the union holds no list, so the count is not looked
        // at. For the other tags it is read through the radius member whatever the kind, which
        // relies on each kind being a list whose count lies in the same place.
        if (tag != 0) {
            EXPECT_EQ(d->server.u.radius.count, count);
        }
    };
}

class AuthDomain : public BindingTest {};

// The choice tag follows the element found and not the domain's type: kelbryn gives 1, radius 2,
// ldap 3, saml 4 and oidc 5. A domain with type 3 and a radius server therefore decodes to tag 2.
// Several servers of one kind form a single list, so two radius elements give tag 2 with count 2.
TEST_F(AuthDomain, DomainsAndTheServerChoice) {
    // Both provider fragments hold just the required children, so they are valid by themselves and
    // the rows that use them test the choice alone.
    const std::string saml = tree("saml", {el("idp-name", "idp"), el("enabled", 1), el("hostname", "idp.example.com")});
    const std::string oidc = tree("oidc", {el("enabled", 1), el("hostname", "op.example.com"),
                                           el("issuer-url", "https://op.example.com"), el("client-id", "c"),
                                           el("client-secret", "x")});
    // A braced row fills the constructor in order: type, input, status, encoding, errors, verdict,
    // fill, check. The empty {} in front of server_tag is the fill; leaving it empty is what keeps
    // the row a decode row. The row with ldap after radius expects binding_only, because the
    // decoder skips the stray server with a note while the schema refuses the fragment.
    run(kDomainSchema, {
        // No server element: tag 0, nothing written for it.
        {&kDomain, domain({el("name", "Norvex"), el("description", "mfa"), el("property", 2), el("type", 5)}), 0,
         kSame, {}, xsd::agrees, {}, server_tag(0, 0)},
        // A run of items of one kind, in document order; the kind is not tied to type.
        {&kDomain, domain({el("name", "r"), el("type", 1), radius(), radius({el("retry", 5)})}), 0, kSame, {},
         xsd::agrees, {}, server_tag(2, 2)},
        {&kDomain, domain({el("name", "r"), el("type", 3), radius()}), 0, kSame, {}, xsd::agrees, {},
         server_tag(2, 1)},
        {&kDomain, domain({el("name", "Kelbryn-DB"), el("type", 0), tree("kelbryn", {el("min-password-length", 8)})}),
         0, kSame, {}, xsd::agrees, {}, server_tag(1, 1)},
        {&kDomain, domain({el("name", "ad"), el("type", 3), ldap(), ldap()}), 0, kSame, {}, xsd::agrees, {},
         server_tag(3, 2)},
        {&kDomain, domain({el("name", "s"), el("type", 4), saml}), 0, kSame, {}, xsd::agrees, {}, server_tag(4, 1)},
        {&kDomain, domain({el("name", "o"), el("type", 6), oidc}), 0, kSame, {}, xsd::agrees, {}, server_tag(5, 1)},
        // An empty property takes its default and is written with it.
        {&kDomain, domain({el("name", "n"), "<property/>", el("type", 5)}), 0,
         encodes(domain({el("name", "n"), el("property", 0), el("type", 5)}))},
        // The kind is a value set 0..6.
        fails(kDomain, domain({el("name", "n"), el("type", 7)}), MGMT_BIND_NOT_IN_SET, {not_in_set("7")}),
        fails(kDomain, domain({el("name", "n"), el("type", -1)}), MGMT_BIND_NOT_IN_SET, {not_in_set("-1")}),
        fails(kDomain, domain({el("name", "n"), el("property", 3), el("type", 1)}), MGMT_BIND_NOT_IN_SET,
              {not_in_set("3")}),
        fails(kDomain, domain({el("name", repeat("n", 65)), el("type", 1)}), MGMT_BIND_CONSTRAINT,
              {constraint("AuthDomain_Name_Type", repeat("n", 65))}),
        // name and type are required, and the children keep their order.
        fails(kDomain, domain({el("name", "n")}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kDomain, domain({el("type", 1), el("name", "n")}), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("type"), kMissing}),
        // A server of another kind after the run is no part of the choice:
        // skipped with a note.
        {&kDomain, domain({el("name", "r"), el("type", 1), radius(), ldap()}), 0,
         encodes(domain({el("name", "r"), el("type", 1), radius()})), {unexpected("ldap")}, xsd::binding_only, {},
         server_tag(2, 1)},
        // The list: empty, and domains of several kinds.
        ok(kDomainList, "<auth-domain-list/>"),
        ok(kDomainList, tree("auth-domain-list", {domain({el("name", "Kelbryn-DB"), el("type", 0)}),
                                                  domain({el("name", "r"), el("type", 1), radius()})})),
        // The encoder checks the kind and the choice tag.
        {&kDomain, "", MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("9")}, xsd::agrees,
         [](void *r) {
             // The record arrives already initialised. Its name is filled so that the type is the
             // one thing wrong with it: 9 lies outside the value set 0 to 6, and the encoder must
             // report it just as the decoder reports 7.
             auto *d = static_cast<Auth_Domain_Type *>(r);
             // Texts put into a record come from the binding heap, because the record belongs to
             // the bindings and a pointer to a literal or a std::string would not be theirs to
             // release.
             d->name.text = heap_text("n");
             d->type = 9;
         }},
        {&kDomain, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("6")}, xsd::agrees,
         [](void *r) {
             auto *d = static_cast<Auth_Domain_Type *>(r);
             d->name.text = heap_text("n");
             d->type = 1;
             // Bit 2 marks the server as present; it is the third optional member after
             // description and property. The bit is set by hand because filling a record directly,
             // unlike decoding, does not touch the presence mask.
             d->presence |= 4;
             // The kinds end at 5, so 6 is the first tag without an encoder branch. The type is
             // valid here, which leaves the choice as the sole reason for the refusal.
             d->server.tag = 6;
         }},
    });
}

// Covers both ends of each range: timeout 1 to 120, retry up to 10, deadtime 0 to 86400. A
// group-attr-type of 256 fails differently, with TOO_BIG and no field name, because it does not
// fit the variable at all, so no range check is reached. A missing secret and a repeated retry
// both end the decode, each with its own status.
TEST_F(AuthDomain, RadiusServers) {
    std::vector<std::string> shuffled = radius_required();
    // Exchanges the first and the last of the seven children, server-port and deadtime. Since ok()
    // expects the same text back, the row shows that the record remembers the order read; writing
    // in schema order would put server-port first again.
    std::swap(shuffled[0], shuffled[6]);
    // An empty number element is rewritten with its default, so "<timeout/>" comes back as 10,
    // whereas an empty secret stays an empty text. The dead-detect-enabled element is optional,
    // yet once it appears empty it counts as present and is written as 1. The error for a
    // 577-character secret shows "?" in place of the value, while the 576-character one passes.
    run(kDomainSchema, {
        ok(kRadius, radius()),
        // Any order, re-encoded in the order read.
        ok(kRadius, tree("radius", shuffled)),
        ok(kRadius, tree("radius", std::vector<std::string>{el("enabled", 0), el("server-ip", "10.0.0.1"), el("server-ip6", "fe80::1")} +
                                       radius_required() +
                                       std::vector<std::string>{el("dead-detect-enabled", 0),
                                                                el("require-msg-auth-attr", 0)})),
        // Empty elements take the defaults; optional ones become present.
        {&kRadius,
         tree("radius", {"<enabled/>", "<server-port/>", el("auth-method", 4), "<secret></secret>", "<timeout/>",
                         "<retry/>", "<group-attr-type/>", "<deadtime/>", "<dead-detect-enabled/>"}),
         0,
         encodes(tree("radius", {el("enabled", 1), el("server-port", 1812), el("auth-method", 4),
                                 "<secret></secret>", el("timeout", 10), el("retry", 3), el("group-attr-type", 11),
                                 el("deadtime", 600), el("dead-detect-enabled", 1)}))},
        // Value set and ranges.
        fails(kRadius, radius({el("auth-method", 0)}), MGMT_BIND_NOT_IN_SET, {not_in_set("0")}),
        fails(kRadius, radius({el("auth-method", 5)}), MGMT_BIND_NOT_IN_SET, {not_in_set("5")}),
        ok(kRadius, radius({el("timeout", 120), el("retry", 10), el("deadtime", 86400), el("group-attr-type", 255)})),
        ok(kRadius, radius({el("timeout", 1), el("retry", 1), el("deadtime", 0), el("group-attr-type", 0)})),
        fails(kRadius, radius({el("timeout", 121)}), MGMT_BIND_CONSTRAINT, {constraint("Radius_Type.timeout", "121")}),
        fails(kRadius, radius({el("timeout", 0)}), MGMT_BIND_CONSTRAINT, {constraint("Radius_Type.timeout", "0")}),
        fails(kRadius, radius({el("retry", 11)}), MGMT_BIND_CONSTRAINT, {constraint("Radius_Type.retry", "11")}),
        fails(kRadius, radius({el("deadtime", 86401)}), MGMT_BIND_CONSTRAINT,
              {constraint("Dead_Time_Type", "86401")}),
        fails(kRadius, radius({el("group-attr-type", 256)}), MGMT_BIND_TOO_BIG,
              {"Value will not fit in target variable"}),
        // The shared secret never shows in an error record.
        ok(kRadius, radius({el("secret", repeat("k", 576))})),
        fails(kRadius, radius({el("secret", repeat("k", 577))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_577_Type")}),
        // A missing required member is a note; a repeated one fails.
        {&kRadius, tree("radius", {el("server-port", 1812), el("auth-method", 1), el("timeout", 10), el("retry", 3),
                                   el("group-attr-type", 11), el("deadtime", 600)}),
                                       MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kRadius, tree("radius", radius_required() + std::vector<std::string>{el("retry", 2)}),
              MGMT_BIND_DUPLICATE, {kDuplicate}),
    });
}

// LDAP servers carry text limits next to the number ranges, and the error names either the field
// or a shared type: search-base reports Ldap_Type.search_base at 256 characters, while
// login-id-attr of the same length reports String_255_1_Type. The expected names must match
// exactly, as the texts are compared whole.
TEST_F(AuthDomain, LdapServersAndTheOwnDatabase) {
    // A text default behaves like a number default: an empty group-attr-name becomes memberOf and
    // an empty login-id-attr becomes uid. The default of search-base is itself empty, and the
    // writer then uses a start and an end tag, not the short form, which is why the expected text
    // differs from the input. The own database accepts password lengths 1 to 32 and takes 8 for an
    // empty element.
    run(kDomainSchema, {
        ok(kLdap, ldap()),
        ok(kLdap, tree("ldap", std::vector<std::string>{el("enabled", 0), el("server-ip", "10.0.0.2"), el("server-name", "dc1")} +
                                   ldap_required() +
                                   std::vector<std::string>{el("timeout", 30), el("attr-name-ip", "ip"),
                                                            el("attr-name-idle-timeout", "idle"),
                                                            tree("ldaps", {el("enabled", 1),
                                                                           el("check-server-certificate", 1),
                                                                           el("cert-id", 99999)})})),
        // Defaults of empty elements, texts included.
        {&kLdap,
         tree("ldap", {"<enabled/>", "<server-port/>", "<search-base/>", "<group-attr-name/>",
                       el("search-user-dn", "cn=a"), el("search-user-pwd", "p"), "<login-id-attr/>", "<timeout/>",
                       "<deadtime/>"}),
         0,
         encodes(tree("ldap", {el("enabled", 1), el("server-port", 389), "<search-base></search-base>",
                               el("group-attr-name", "memberOf"), el("search-user-dn", "cn=a"),
                               el("search-user-pwd", "p"), el("login-id-attr", "uid"), el("timeout", 10),
                               el("deadtime", 180)}))},
        ok(kLdap, ldap({el("search-base", repeat("b", 255)), el("group-attr-name", repeat("g", 31))})),
        fails(kLdap, ldap({el("search-base", repeat("b", 256))}), MGMT_BIND_CONSTRAINT,
              {constraint("Ldap_Type.search_base", repeat("b", 256))}),
        fails(kLdap, ldap({el("group-attr-name", repeat("g", 32))}), MGMT_BIND_CONSTRAINT,
              {constraint("Ldap_Type.group_attr_name", repeat("g", 32))}),
        fails(kLdap, ldap({el("login-id-attr", repeat("u", 256))}), MGMT_BIND_CONSTRAINT,
              {constraint("String_255_1_Type", repeat("u", 256))}),
        fails(kLdap, tree("ldap", ldap_required() + std::vector<std::string>{el("timeout", 121)}),
              MGMT_BIND_CONSTRAINT, {constraint("Ldap_Type.timeout", "121")}),
        fails(kLdap, ldap({el("deadtime", 86401)}), MGMT_BIND_CONSTRAINT, {constraint("Dead_Time_Type", "86401")}),
        fails(kLdap, ldap({el("search-user-pwd", repeat("p", 193))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Encrypt_String_192_Type")}),
        // LDAPS settings.
        {&kLdaps, tree("ldaps", {"<check-server-certificate/>", "<enabled/>"}), 0,
         encodes(tree("ldaps", {el("check-server-certificate", 0), el("enabled", 0)}))},
        fails(kLdaps, tree("ldaps", {el("enabled", 1), el("check-server-certificate", 0), el("cert-id", 100000)}),
              MGMT_BIND_CONSTRAINT, {constraint("Ldaps_Type.cert_id", "100000")}),
        {&kLdaps, tree("ldaps", {el("enabled", 1)}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // The own database.
        ok(kKelbryn, "<kelbryn/>"),
        ok(kKelbryn, tree("kelbryn", {el("min-password-length", 1)})),
        ok(kKelbryn, tree("kelbryn", {el("min-password-length", 32),
                                      tree("lockout", {el("enabled", 1), el("failures", 2), el("lockouts", 0),
                                                       el("duration", 60)})})),
        {&kKelbryn, tree("kelbryn", {"<min-password-length/>"}), 0,
         encodes(tree("kelbryn", {el("min-password-length", 8)}))},
        fails(kKelbryn, tree("kelbryn", {el("min-password-length", 0)}), MGMT_BIND_CONSTRAINT,
              {constraint("Kelbryn_Type.min_password_length", "0")}),
        fails(kKelbryn, tree("kelbryn", {el("min-password-length", 33)}), MGMT_BIND_CONSTRAINT,
              {constraint("Kelbryn_Type.min_password_length", "33")}),
    });
}

TEST_F(AuthDomain, SamlAndOidcProviders) {
    // The complete set of OpenID Connect children. The failing rows spell their lists out, because
    // leaving one child out or changing it is the point of each.
    const std::vector<std::string> oidc_all = {el("enabled", 1), el("hostname", "op.example.com"),
                                               el("issuer-url", "https://op.example.com/"), el("client-id", "c"),
                                               el("client-secret", "x")};
    // An empty group-attr-name becomes "MemberOf" here, with a capital M, unlike the "memberOf" of
    // LDAP; the two defaults must not be merged. The encryption flags default in opposite
    // directions, assertions-encrypted to 1 and nameid-encrypted to 0. For OpenID Connect the
    // members must be there but may be empty, so an empty issuer-url passes while a missing
    // client-secret does not.
    run(kDomainSchema, {
        // Only the required three, in the order read.
        ok(kSaml, tree("saml", {el("hostname", "idp.example.com"), el("idp-name", "idp"), el("enabled", 0)})),
        ok(kSaml, tree("saml", {el("idp-name", "idp"), el("enabled", 1), el("hostname", "*.example.com"),
                                el("metadata-url", "https://idp.example.com/md"), el("group-attr-name", "g"),
                                tree("support-contact", {el("name", "a")}),
                                tree("technical-contact", {el("name", "b"), el("email", "b@example.com")}),
                                tree("organization", {el("name", "o"), el("display-name", "O"),
                                                      el("site", "https://example.com")}),
                                el("assertions-encrypted", 0), el("nameid-encrypted", 1)})),
        {&kSaml,
         tree("saml", {el("idp-name", "idp"), "<enabled/>", el("hostname", "idp.example.com"), "<group-attr-name/>",
                       "<assertions-encrypted/>", "<nameid-encrypted/>"}),
         0,
         encodes(tree("saml", {el("idp-name", "idp"), el("enabled", 0), el("hostname", "idp.example.com"),
                               el("group-attr-name", "MemberOf"), el("assertions-encrypted", 1),
                               el("nameid-encrypted", 0)}))},
        fails(kSaml, tree("saml", {el("idp-name", "idp"), el("enabled", 0), el("hostname", "10.0.0.1")}),
              MGMT_BIND_PATTERN, {pattern("Domain_Type", "10.0.0.1")}),
        {&kSaml, tree("saml", {el("idp-name", "idp"), el("enabled", 0)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kContact, tree("support-contact", {el("email", "a@example.com")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kContact, tree("support-contact", {el("name", "a"), el("email", repeat("e", 128))}),
              MGMT_BIND_CONSTRAINT, {constraint("String_127_Type", repeat("e", 128))}),
        // OpenID Connect: every member required; an empty secret is valid.
        ok(kOidc, tree("oidc", oidc_all)),
        ok(kOidc, tree("oidc", {el("enabled", 0), el("hostname", "op.example.com"), el("issuer-url", ""),
                                el("client-id", ""), "<client-secret></client-secret>"})),
        {&kOidc, tree("oidc", {el("enabled", 1), el("hostname", "op.example.com"), el("issuer-url", "u"),
                               el("client-id", "c")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kOidc, tree("oidc", {el("enabled", 1), el("hostname", "op.example.com"), el("issuer-url", "u"),
                                   el("client-id", "c"), el("client-secret", repeat("x", 193))}),
              MGMT_BIND_CONSTRAINT, {secret_constraint("Encrypt_String_192_Type")}),
        fails(kOidc, tree("oidc", {el("enabled", 1), el("hostname", "op"), el("issuer-url", "u"),
                                   el("client-id", "c"), el("client-secret", "x")}),
              MGMT_BIND_PATTERN, {pattern("Domain_Type", "op")}),
    });
}

class AuthGroup : public BindingTest {};

// Puts the type first, since the parts of a member have a fixed order. The vector type is spelled
// out because a braced list cannot be an operand of +, and the operator comes from the harness
// namespace through the using directive, as argument lookup on a std::vector would search std
// instead.
std::string item(long long type, const std::vector<std::string> &rest) {
    return tree("item", std::vector<std::string>{el("type", type)} + rest);
}
std::string group(const std::vector<std::string> &children) { return tree("auth-group", children); }
// A group holding the one member `member`.
std::string holding(const std::string &member) {
    // Wraps a member in just enough of a group to be valid, so the status of the row comes from
    // the member.
    return group({el("name", "g"), tree("auth-group-item", {member})});
}
// Fills a group with one member that `fill` sets up.
std::function<void(void *)> group_with(std::function<void(Auth_Group_Type_auth_group_item_item *)> fill) {
    // The callback is stored in a row and runs after this function has returned, so it keeps its
    // own copy of the inner fill.
    return [fill](void *r) {
        auto *g = static_cast<Auth_Group_Type *>(r);
        g->name.text = heap_text("g");
        // Bit 2 stands for the member list, the third optional member. Appending an item raises
        // the count, but the presence mask is a separate field and is set here.
        g->presence |= 4;
        auto *it = static_cast<Auth_Group_Type_auth_group_item_item *>(
            _mgmtapi_mem_alloc(sizeof(Auth_Group_Type_auth_group_item_item)));
        // A failed ASSERT leaves just this callback. The test is marked as failed, but the harness
        // carries on with the row and tries to encode the group as it stands.
        ASSERT_NE(it, nullptr);
        // The initialiser runs before the inner fill, so a case sets just the fields it cares
        // about. The case that sets type alone depends on this: it expects the choice tag to be 0
        // from here.
        ASSERT_EQ(_mgmtapi_new_cobj(auth_group_item_entry_init, it), 0);
        fill(it);
        // Success is 1 for an append but 0 for the initialiser above, so the two expectations are
        // not interchangeable.
        EXPECT_EQ(_mgmtapi_append_cobj(auth_group_item_append, &g->auth_group_item, it), 1);
    };
}

// A member holds a choice inside a choice. The outer tag is 1 for a member with a domain and 2 for
// a nested group; within tag 1 the inner tag is 1 for user-id and 2 for membership-id. The type of
// the member is a separate number from 1 to 3, and a member of type 3 that holds a user-id is
// accepted.
TEST_F(AuthGroup, GroupsAndTheirMembers) {
    const std::string user = item(1, {el("user-id", "u"), el("auth-domain", "Kelbryn-DB")});
    const std::string membership = item(2, {el("membership-id", "m"), el("auth-domain", "ad")});
    const std::string nested = item(3, {el("auth-group-name", "other")});
    // The name under which the engine reports a list length. Rows that refuse an empty member list
    // on decoding and on encoding share it, so both directions are held to the same text.
    const std::string count = "Auth_Group_Type_auth_group_item._elemList.count";
    // A domain placed before the user-id is skipped with a note, then the user-id is read, and the
    // domain is found missing, hence two texts. Without its type, both remaining parts of a member
    // are unexpected and three texts result. An empty property becomes 0 in this section because
    // the schema gives it a default.
    run(kGroupSchema, {
        ok(kGroupList, "<auth-group-list/>"),
        ok(kGroupList, tree("auth-group-list", {group({el("name", "a")}), group({el("name", "b")})})),
        // Members of the three forms, in the order read.
        {&kGroup, group({el("name", "g"), tree("auth-group-item", {user, membership, nested})}), 0, kSame, {},
         xsd::agrees, {},
         [](const void *r) {
             const auto *g = static_cast<const Auth_Group_Type *>(r);
             // Has to stop the check on a wrong count: with an empty list there would be no head
             // to follow in the next statement.
             ASSERT_EQ(g->auth_group_item._elemList.count, 3u);
             const auto *first = static_cast<const Auth_Group_Type_auth_group_item_item *>(
                 g->auth_group_item._elemList.head->data);
             // The first member read is the user, so outer tag 1 and inner tag 1 are expected.
             // This also shows that list order is document order, since the nested group would
             // have given outer tag 2.
             EXPECT_EQ(first->choice.tag, 1);
             EXPECT_EQ(first->choice.u.group_1.choice.tag, 1);
         }},
        // The children of a group come in any order.
        ok(kGroup, group({el("enforcement-check-options", 1),
                          tree("login-setting", {el("login-limit", 5), el("login-option", 0)}),
                          el("enable-login-setting", 1), el("property", 2), el("description", "d"),
                          el("name", "g")})),
        {&kGroup, group({el("name", "g"), "<property/>", "<enable-login-setting/>"}), 0,
         encodes(group({el("name", "g"), el("property", 0), el("enable-login-setting", 0)}))},
        fails(kGroup, group({el("name", "g"), "<auth-group-item/>"}), MGMT_BIND_CONSTRAINT, {constraint(count, "0")}),
        fails(kGroup, group({el("name", repeat("g", 129))}), MGMT_BIND_CONSTRAINT,
              {constraint("AuthGroup_Name_Type", repeat("g", 129))}),
        // The member's kind is a value set, not tied to its form.
        ok(kGroup, holding(item(3, {el("user-id", "u"), el("auth-domain", "d")}))),
        ok(kGroup, holding(item(1, {"<user-id></user-id>", "<auth-domain></auth-domain>"}))),
        fails(kGroup, holding(item(0, {el("auth-group-name", "x")})), MGMT_BIND_NOT_IN_SET, {not_in_set("0")}),
        fails(kGroup, holding(item(4, {el("auth-group-name", "x")})), MGMT_BIND_NOT_IN_SET, {not_in_set("4")}),
        // The order inside a member is fixed and every part is required.
        fails(kGroup, holding(item(1, {el("auth-domain", "d"), el("user-id", "u")})), MGMT_BIND_MISSING_REQUIRED,
              {unexpected("auth-domain"), kMissing}),
        fails(kGroup, holding(item(1, {el("user-id", "u")})), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kGroup, holding(tree("item", {el("user-id", "u"), el("auth-domain", "d")})),
              MGMT_BIND_MISSING_REQUIRED, {unexpected("user-id"), unexpected("auth-domain"), kMissing}),
        // A member left as its initialiser made it cannot be written.
        {&kGroup, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         group_with([](Auth_Group_Type_auth_group_item_item *it) { it->type = 1; })},
        {&kGroup, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("3")}, xsd::agrees,
         group_with([](Auth_Group_Type_auth_group_item_item *it) {
             it->type = 1;
             it->choice.tag = 1;
             // The outer tag is valid and the inner one is not. As the expected text names 3 and
             // not 1, the row proves that the encoder checks the inner choice by itself.
             it->choice.u.group_1.choice.tag = 3;
         })},
        {&kGroup, "", MGMT_BIND_NOT_IN_SET, kNotEncoded, {not_in_set("4")}, xsd::agrees,
         group_with([](Auth_Group_Type_auth_group_item_item *it) {
             // The form is complete and correct here, so the refusal can come only from the type,
             // which ends at 3.
             it->type = 4;
             it->choice.tag = 2;
             it->choice.u.auth_group_name.text = heap_text("x");
         })},
        {&kGroup, "", 0, encodes(holding(item(2, {el("membership-id", "m"), el("auth-domain", "Kelbryn-DB")}))), {},
         xsd::agrees, group_with([](Auth_Group_Type_auth_group_item_item *it) {
             it->type = 2;
             it->choice.tag = 1;
             // Selects membership-id in the inner choice. The domain lies beside that choice and
             // not within it, because user and membership members both carry one.
             it->choice.u.group_1.choice.tag = 2;
             it->choice.u.group_1.choice.u.membership_id.text = heap_text("m");
             it->choice.u.group_1.auth_domain.text = heap_text("Kelbryn-DB");
         })},
        // A present member list without members is refused on the way out too.
        {&kGroup, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(count, "0")}, xsd::agrees,
         [](void *r) {
             auto *g = static_cast<Auth_Group_Type *>(r);
             g->name.text = heap_text("g");
             // Declares the list present while its count is still 0 from the initialiser. Without
             // this bit the list would simply be absent, which is allowed, as the groups made of a
             // name alone show.
             g->presence |= 4;
         }},
    });
    // The count of the whole section's list is reported here, with no member name in the path.
    // This list must hold at least one group, while an empty auth-group-list is accepted.
    const std::string abs_count = "Abs_Auth_Group_List_Type._elemList.count";
    // The description is written although it is empty, because the abs form requires the element;
    // the row that leaves it out fails as missing.
    const std::string abs = tree("abs-auth-group", {el("name", "u"), el("description", ""), el("type", 1),
                                                    el("auth-domain", "Kelbryn-DB"), el("object-name", "g")});
    // The last row has a fill that does nothing, and that is deliberate: an empty {} would turn it
    // into a decode of the empty string, while a lambda without a body makes it an encode-only row
    // on the untouched record. The property differs from the one in auth-group: lacking a default,
    // an empty one ends with EMPTY_VALUE and does not become 0.
    run(kAbsGroupSchema, {
        ok(kAbsGroupList, tree("abs-auth-group-list", {abs})),
        fails(kAbsGroupList, "<abs-auth-group-list/>", MGMT_BIND_CONSTRAINT, {constraint(abs_count, "0")}),
        {&kAbsGroup,
         tree("abs-auth-group", {el("name", "u"), "<description></description>", el("type", 2),
                                 el("auth-domain", "d"), "<enable-login-setting/>"}),
         0,
         encodes(tree("abs-auth-group", {el("name", "u"), "<description></description>", el("type", 2),
                                         el("auth-domain", "d"), el("enable-login-setting", 0)}))},
        fails(kAbsGroup, tree("abs-auth-group", {el("name", "u"), el("description", ""), el("type", 4),
                                                 el("auth-domain", "d")}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("4")}),
        // Without a schema default, an empty property is no number.
        fails(kAbsGroup, tree("abs-auth-group", {el("name", "u"), el("description", ""), "<property/>",
                                                 el("type", 1), el("auth-domain", "d")}),
              MGMT_BIND_EMPTY_VALUE, {"Invalid value format"}),
        {&kAbsGroup, tree("abs-auth-group", {el("name", "u"), el("type", 1), el("auth-domain", "d")}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        {&kAbsGroupList, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(abs_count, "0")}, xsd::agrees,
         [](void *) {}},
    });
}

class AuthUserGroup : public BindingTest {};

// A user group lists its members as plain texts, and the decoder neither sorts, merges nor drops
// them. A list that is present needs at least one member in both forms of the section, whereas the
// outer lists may be empty.
TEST_F(AuthUserGroup, GroupsAndTheirMembers) {
    // The same name twice around an empty member: three entries that would shrink to two or one if
    // duplicates or blanks were removed.
    const std::string members = tree("member-list", {el("member", "b"), "<member></member>", el("member", "b")});
    run(kUserGroupSchema, {
        ok(kUserGroupList, "<user-group-list/>"),
        ok(kUserGroupList, tree("user-group-list", {tree("user-group", {el("name", "SSLVPN-Users")})})),
        // Members in input order, empty ones and duplicates kept.
        {&kUserGroup, tree("user-group", {members, el("name", "g"), el("description", "d")}), 0, kSame, {},
         xsd::agrees, {},
         [](const void *r) {
             // Counting 3 here shows that the empty member takes a place in the list. The
             // unchanged re-encoding alone would not tell how the record stores it.
             EXPECT_EQ(static_cast<const User_Group_Type *>(r)->member_list._elemList.count, 3u);
         }},
        {&kUserGroup, tree("user-group", {el("name", "g"), "<property/>"}), 0,
         encodes(tree("user-group", {el("name", "g"), el("property", 0)}))},
        fails(kUserGroup, tree("user-group", {el("name", "g"), "<member-list/>"}), MGMT_BIND_CONSTRAINT,
              {constraint("User_Group_Type_member_list._elemList.count", "0")}),
        fails(kUserGroup, tree("user-group", {el("name", repeat("g", 65))}), MGMT_BIND_CONSTRAINT,
              {constraint("UserGroup_Name_Type", repeat("g", 65))}),
        fails(kUserGroup, tree("user-group", {el("name", "g"), tree("member-list", {el("member", repeat("m", 65))})}),
              MGMT_BIND_CONSTRAINT, {constraint("UserGroup_Name_Ref_Type", repeat("m", 65))}),
        {&kUserGroup, "", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("User_Group_Type_member_list._elemList.count", "0")}, xsd::agrees,
         [](void *r) {
             auto *g = static_cast<User_Group_Type *>(r);
             g->name.text = heap_text("g");
             // Marks member-list as present with nothing in it. The encoder must answer with the
             // same text that the decoder gives for "<member-list/>".
             g->presence |= 4;
         }},
    });
    // Unlike the abs list of authentication groups, this one may be empty. The enforcement option
    // accepts 0 and refuses 2 as outside its value set, not as out of range.
    run(kAbsUserGroupSchema, {
        ok(kAbsUserGroupList, "<abs-user-group-list/>"),
        ok(kAbsUserGroup,
           tree("abs-user-group", {el("name", "g"), tree("member-list", {el("member", "a")}),
                                   el("enable-login-setting", 1),
                                   tree("login-setting", {el("login-limit", 1000000), el("login-option", 1)}),
                                   el("enforcement-check-options", 0)})),
        {&kAbsUserGroup, tree("abs-user-group", {el("name", "g"), "<enable-login-setting/>"}), 0,
         encodes(tree("abs-user-group", {el("name", "g"), el("enable-login-setting", 0)}))},
        fails(kAbsUserGroup, tree("abs-user-group", {el("name", "g"), "<member-list/>"}), MGMT_BIND_CONSTRAINT,
              {constraint("Abs_User_Group_Type_member_list._elemList.count", "0")}),
        fails(kAbsUserGroup, tree("abs-user-group", {el("name", "g"), el("enforcement-check-options", 2)}),
              MGMT_BIND_NOT_IN_SET, {not_in_set("2")}),
    });
}

class AuthAccount : public BindingTest {};

// Takes the role names as they stand and checks nothing, so the tests can also build lists with
// unknown names or too many entries.
std::string roles(const std::vector<std::string> &names) {
    std::vector<std::string> children;
    for (const std::string &n : names) children.push_back(el("role", n));
    return tree("role-list", children);
}
std::vector<std::string> account_children(const std::vector<std::string> &over = {}) {
    // The role list is one entry of this vector although it holds nested elements. An override
    // such as "<role-list/>" or another roles() call thus replaces it as a whole.
    std::vector<std::string> base = {el("id", "u"), el("password", "pw"), el("idle-timeout", 7200),
                                     el("session-timeout", 0), roles({"end user"})};
    for (const std::string &o : over) {
        std::string tag = o.substr(1, o.find_first_of(">/ ") - 1);
        for (std::string &b : base)
            if (b.compare(1, tag.size() + 1, tag + ">") == 0 || b.compare(1, tag.size() + 1, tag + "\n") == 0) b = o;
    }
    return base;
}
// Wraps the children for the plain section. The abs test calls account_children directly, because
// it needs the same children under another root tag.
std::string account(const std::vector<std::string> &over = {}) { return tree("account", account_children(over)); }

// Roles are stored as small numbers and written as texts, so the rows test the mapping both ways.
// Matching is exact: "Admin" with a capital and "end  user" with two blanks are refused. The
// timeouts are unsigned 64-bit numbers, which is why -1 fails on its sign as a bad character and
// not on a range.
TEST_F(AuthAccount, AccountsAndTheirRoles) {
    // In the order of their stored numbers, from 0 for "super admin" to 4 for "pptp user"; the
    // check below relies on this order.
    const std::string five = roles({"super admin", "admin", "end user", "ras user", "pptp user"});
    // The largest unsigned 64-bit value, 2 to the power of 64 minus 1. It is kept as text because
    // the number overload of el() takes a long long, which ends at 9223372036854775807. The row
    // with one more, ending in 616, must not fit.
    const std::string max64 = "18446744073709551615";
    // Five roles fill the array, so the sixth "admin" fails with ARRAY_FULL; repeating a role is
    // not what is refused. The password limit is 32 characters: 32 times a two-byte letter passes
    // with 64 bytes, while 33 plain letters fail, and the error shows "?" for the value.
    run(kAccountSchema, {
        ok(kAccountList, "<account-list/>"),
        ok(kAccountList, tree("account-list", {account(), account({el("id", "v")})})),
        // Five roles, in input order; the children in any order.
        {&kAccount, tree("account", {five, el("id", "u"), el("password", ""), el("idle-timeout", max64),
                                     el("session-timeout", 1), el("description", "d"), el("property", 32)}),
         0, kSame, {}, xsd::agrees, {},
         [](const void *r) {
             const auto *a = static_cast<const Account_Type *>(r);
             // Roles sit in a fixed array with its own counter n, not in a linked list with a
             // count. The check stops here on a wrong number, so that the elements read below were
             // really filled.
             ASSERT_EQ(a->role_list._elemList.n, 5u);
             EXPECT_EQ(a->role_list._elemList.elem[0], 0);
             EXPECT_EQ(a->role_list._elemList.elem[4], 4);
         }},
        {&kAccount, tree("account", {el("id", "u"), "<property/>", "<password/>", "<idle-timeout/>",
                                     "<session-timeout/>", roles({"pptp user", "admin"})}),
         0,
         encodes(tree("account", {el("id", "u"), el("property", 0), "<password></password>",
                                  el("idle-timeout", 7200), el("session-timeout", 0), roles({"pptp user", "admin"})}))},
        fails(kAccount, account({roles({"admin", "admin", "admin", "admin", "admin", "admin"})}), MGMT_BIND_ARRAY_FULL,
              {"Max elements defined for repeating field exceeded"}),
        fails(kAccount, account({"<role-list/>"}), MGMT_BIND_CONSTRAINT, {constraint("Account_Type_role_list.n", "0")}),
        // Role texts are matched exactly.
        fails(kAccount, account({roles({"Admin"})}), MGMT_BIND_NOT_IN_SET, {not_in_set("Admin")}),
        fails(kAccount, account({roles({"end  user"})}), MGMT_BIND_NOT_IN_SET, {not_in_set("end  user")}),
        // The password is a secret: counted in characters, never shown.
        ok(kAccount, account({el("password", repeat("\xc3\xa9", 32))})),
        fails(kAccount, account({el("password", repeat("p", 33))}), MGMT_BIND_CONSTRAINT,
              {secret_constraint("Account_Type.password")}),
        fails(kAccount, account({el("idle-timeout", "18446744073709551616")}), MGMT_BIND_TOO_BIG,
              {"Value will not fit in target variable"}),
        fails(kAccount, account({el("session-timeout", -1)}), MGMT_BIND_BAD_CHARACTER,
              {"Character is not within the defined character set"}),
        {&kAccount, tree("account", {el("id", "u"), el("password", ""), roles({"admin"})}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // The encoder checks the role count and the password.
        {&kAccount, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint("Account_Type_role_list.n", "0")},
         xsd::agrees,
         [](void *r) {
             auto *a = static_cast<Account_Type *>(r);
             // Just the id is set, so the role list keeps the count of 0 it got from the
             // initialiser. A list with no roles is refused on writing just as "<role-list/>" is
             // on reading.
             a->id.text = heap_text("u");
         }},
        {&kAccount, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {secret_constraint("Account_Type.password")}, xsd::agrees,
         [](void *r) {
             auto *a = static_cast<Account_Type *>(r);
             a->id.text = heap_text("u");
             // One character over the limit of 32. The expected text hides the value, so the
             // encoder is held to the same rule as the decoder for what an error record may show.
             a->password.text = heap_text(repeat("p", 33));
             // Role 2 is "end user". It is added so that the record does not fail on its role
             // count first, as the case above does; the append takes the value through a pointer
             // and so needs a variable.
             uint16_t role = 2;
             EXPECT_EQ(account_role_list_append(nullptr, &a->role_list, &role), 1);
         }},
        {&kAccount, "", 0,
         encodes(tree("account", {el("id", "u"), "<password></password>", el("idle-timeout", 7200),
                                  el("session-timeout", 0), roles({"end user", "_UNKNOWN_"})})),
         {}, xsd::binding_only,
         [](void *r) {
             auto *a = static_cast<Account_Type *>(r);
             a->id.text = heap_text("u");
             a->password.text = heap_text("");
             // The numbers end at 4, so 9 has no text. The encoder still succeeds and writes
             // "_UNKNOWN_" for it, which the schema does not know; hence status 0 together with
             // binding_only. The timeouts were never set and show the initial values, 7200 and 0.
             uint16_t roles_in[] = {2, 9};
             for (uint16_t &v : roles_in) account_role_list_append(nullptr, &a->role_list, &v);
         }},
    });
    // The abs form takes the children of a plain account and adds the login settings at the end.
    // The limits are the same, but the errors carry the names of the abs record, so the expected
    // texts cannot be shared with the table above.
    run(kAbsAccountSchema, {
        ok(kAbsAccountList, "<abs-account-list/>"),
        ok(kAbsAccount, tree("abs-account", account_children() + std::vector<std::string>{
                                                el("enable-login-setting", 1),
                                                tree("login-setting", {el("login-limit", 3), el("login-option", 1)})})),
        {&kAbsAccount, tree("abs-account", account_children() + std::vector<std::string>{"<enable-login-setting/>"}),
         0, encodes(tree("abs-account", account_children() + std::vector<std::string>{el("enable-login-setting", 0)}))},
        fails(kAbsAccount, tree("abs-account", account_children({el("password", repeat("p", 33))})),
              MGMT_BIND_CONSTRAINT, {secret_constraint("Abs_Account_Type.password")}),
        fails(kAbsAccount, tree("abs-account", account_children({"<role-list/>"})), MGMT_BIND_CONSTRAINT,
              {constraint("Abs_Account_Type_role_list.n", "0")}),
        fails(kAbsAccount, tree("abs-account", account_children({roles({"root"})})), MGMT_BIND_NOT_IN_SET,
              {not_in_set("root")}),
    });
}

class AuthSettings : public BindingTest {};

// Supplies the two required timeouts and puts the optional children behind them. The numbers are
// long long so that a case can pass 2147483648, one more than a 32-bit int holds.
std::string global(const std::vector<std::string> &extra, long long timeout = 7200, long long session = 0) {
    return tree("auth-global-setting",
                std::vector<std::string>{el("auth-user-timeout", timeout), el("auth-user-session-timeout", session)} +
                    extra);
}

// Two timeouts are required and everything else is optional, so presence is 0 for the smallest
// valid input: required members have no bit in the mask. The rows then go through the order, the
// defaults and the upper limits of the optional members.
TEST_F(AuthSettings, GlobalAuthenticationSettings) {
    // Prefix of the field names in the engine's errors. They use the record's member names with
    // underscores, not the tags with hyphens.
    const std::string field = "Auth_Global_Setting_Type.";
    // A timeout of 2147483648 is refused with CONSTRAINT, so it fits the variable and breaks the
    // range only, whereas hotspot-user-session-timeout accepts 4294967296. An empty auto-redirect
    // has no default to fall back on and ends with EMPTY_VALUE, and an empty default domain breaks
    // the minimum length of a domain name.
    run("auth/auth-global-setting.xsd", {
        {&kGlobal, global({}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Auth_Global_Setting_Type *>(r)->presence, 0u); }},
        // Any order, re-encoded in the order read.
        ok(kGlobal, tree("auth-global-setting",
                         {tree("mgmt-acct-lockout", {el("enabled", 1), el("failures", 3), el("lockouts", 2),
                                                     el("duration", 10)}),
                          el("auth-user-session-timeout", 2147483647), el("mgmt-default-auth-domain", "Kelbryn-DB"),
                          el("redirect-url", "https://example.com"), el("auto-redirect", 1),
                          el("redirect-hostname", "example.com"),
                          tree("brute-force-protection", {el("enabled", 1), el("failures", 10), el("period", 60),
                                                          el("duration", 24)}),
                          tree("login-setting", {el("login-limit", 0), el("login-option", 1)}),
                          el("auth-user-timeout", 2147483647), el("hotspot-user-session-timeout", 4294967296LL),
                          el("mgmt-user-lockout-threshold", 1000), el("hotspot-max-guest-num", 6000),
                          el("same-user-multi-login", 2)})),
        // Empty elements take the defaults; optional ones become present.
        {&kGlobal,
         tree("auth-global-setting",
              {"<auth-user-timeout/>", "<auth-user-session-timeout/>", "<mgmt-user-lockout-threshold/>",
               "<hotspot-user-session-timeout/>", "<hotspot-user-idle-timeout/>", "<hotspot-max-guest-num/>",
               "<mgmt-user-idle-timeout/>", "<mgmt-user-session-timeout/>", "<mgmt-multi-rw-session/>",
               "<same-user-multi-login/>", "<kelbryn-user-case-sensitivity/>"}),
         0,
         encodes(tree("auth-global-setting",
                      {el("auth-user-timeout", 7200), el("auth-user-session-timeout", 0),
                       el("mgmt-user-lockout-threshold", 0), el("hotspot-user-session-timeout", 0),
                       el("hotspot-user-idle-timeout", 7200), el("hotspot-max-guest-num", 2000),
                       el("mgmt-user-idle-timeout", 900), el("mgmt-user-session-timeout", 36000),
                       el("mgmt-multi-rw-session", 0), el("same-user-multi-login", 1),
                       el("kelbryn-user-case-sensitivity", 1)}))},
        fails(kGlobal, global({"<auto-redirect/>"}), MGMT_BIND_EMPTY_VALUE, {"Invalid value format"}),
        fails(kGlobal, global({el("mgmt-user-lockout-threshold", 1001)}), MGMT_BIND_CONSTRAINT,
              {constraint(field + "mgmt_user_lockout_threshold", "1001")}),
        fails(kGlobal, global({el("hotspot-max-guest-num", 6001)}), MGMT_BIND_CONSTRAINT,
              {constraint(field + "hotspot_max_guest_num", "6001")}),
        fails(kGlobal, global({el("same-user-multi-login", 3)}), MGMT_BIND_CONSTRAINT,
              {constraint(field + "same_user_multi_login", "3")}),
        fails(kGlobal, global({}, 2147483648LL), MGMT_BIND_CONSTRAINT,
              {constraint(field + "auth_user_timeout", "2147483648")}),
        fails(kGlobal, global({}, 0, 2147483648LL), MGMT_BIND_CONSTRAINT,
              {constraint(field + "auth_user_session_timeout", "2147483648")}),
        fails(kGlobal, global({el("mgmt-default-auth-domain", "")}), MGMT_BIND_CONSTRAINT,
              {constraint("AuthDomain_Name_Type", "")}),
        {&kGlobal, tree("auth-global-setting", {el("auth-user-timeout", 1)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // The encoder checks the ranges again.
        {&kGlobal, "", MGMT_BIND_CONSTRAINT, kNotEncoded, {constraint(field + "hotspot_max_guest_num", "6001")},
         xsd::agrees,
         [](void *r) {
             auto *g = static_cast<Auth_Global_Setting_Type *>(r);
             // One more than the 6000 accepted on reading. The value and its bit go together: an
             // optional member whose bit is clear is left out of the output, as the metadata
             // address in SamlSingleSignOn shows.
             g->hotspot_max_guest_num = 6001;
             g->presence |= 1u << 3;  // the fourth optional member
         }},
    });
}

// The children may come in any order and are written back in the order read. A record filled by
// hand has no such order, so the last row expects the schema's: saml-name, enabled, hostname.
TEST_F(AuthSettings, SamlSingleSignOn) {
    run("auth/saml-sso.xsd", {
        ok(kSamlSso, tree("saml-sso", {el("hostname", "sso.example.com"), el("saml-name", "s"), el("enabled", 1),
                                       el("metadata-url", "https://sso.example.com/md")})),
        {&kSamlSso, tree("saml-sso", {el("saml-name", "s"), "<enabled/>", el("hostname", "sso.example.com")}), 0,
         encodes(tree("saml-sso", {el("saml-name", "s"), el("enabled", 0), el("hostname", "sso.example.com")}))},
        {&kSamlSso, tree("saml-sso", {el("saml-name", "s"), el("enabled", 1)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        fails(kSamlSso, tree("saml-sso", {el("saml-name", "s"), el("enabled", 1), el("hostname", "sso")}),
              MGMT_BIND_PATTERN, {pattern("Domain_Type", "sso")}),
        // Filled after Init: schema order, metadata only when present.
        {&kSamlSso, "", 0,
         encodes(tree("saml-sso", {el("saml-name", "s"), el("enabled", 0), el("hostname", "sso.example.com")})), {},
         xsd::agrees,
         [](void *r) {
             // Sets no presence bit although metadata_url is filled below, so that text must not
             // appear in the output. The enabled flag is not touched and is written with its
             // initial value 0.
             auto *s = static_cast<Saml_Sso_Type *>(r);
             s->saml_name.text = heap_text("s");
             s->hostname.text = heap_text("sso.example.com");
             s->metadata_url.text = heap_text("https://not.written");
         }},
    });
}

class AuthSingleSignOn : public BindingTest {};

// Puts the type in front because an agent, unlike the section around it, has a fixed order. The
// address follows in rest, so a case can also leave it out.
std::string agent(long long type, const std::vector<std::string> &rest) {
    return tree("agent", std::vector<std::string>{el("type", type)} + rest);
}
// The tag is a parameter because the single-sign-on section and the RADIUS one name their
// exceptions differently, while the content has the same form.
std::string exception_host(const std::string &tag, const std::string &ip) {
    return tree(tag, {el("ip-type", 2), el("host-ip-addr", ip)});
}

// The outer section accepts its children in any order, an agent does not. A description ahead of
// the address is skipped with a note and is lost from the output, yet the address behind it is
// still read. The schema refuses that fragment, hence binding_only.
TEST_F(AuthSingleSignOn, AgentsAndExceptions) {
    const std::string field = "Single_Sign_On_Type.";
    // The limits are tested just outside: 0 and 121 for the interval, 9 and 1201 for the timeout,
    // 0 for the cache. An empty exclude-ip-list is valid here and comes back as it was. An agent
    // type of 0 or 4 is reported as a CONSTRAINT and not as NOT_IN_SET, since this type is a range
    // and no value set. The last row sets the type alone, so the address choice still has tag 0.
    run("auth/single-sign-on.xsd", {
        {&kSso, tree("single-sign-on", {el("enabled", 0)}), 0, kSame, {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Single_Sign_On_Type *>(r)->presence, 0u); }},
        // Any order, re-encoded in the order read.
        ok(kSso, tree("single-sign-on",
                      {tree("sso-exception-list", {exception_host("sso-exception", "10.0.0.9")}),
                       tree("exclude-ip-list", {el("exclude-ip", "10.0.0.2"), el("exclude-ip", "10.0.0.1")}),
                       el("enabled", 1), el("sso-agent-ip", "10.0.0.3"),
                       tree("agent-list", {agent(1, {el("ip-addr", "10.0.0.4"), el("description", "a")}),
                                           agent(2, {el("ip6-addr", "fe80::4")}),
                                           agent(3, {el("domain", "sso.example.com")})}),
                       el("keepalive-interval", 120), el("keepalive-timeout", 1200),
                       el("user-ip-cache-timeout", 2147483647), el("sso-through-bovpn", 1)})),
        ok(kSso, tree("single-sign-on", {el("enabled", 0), "<exclude-ip-list/>", el("keepalive-timeout", 10)})),
        {&kSso,
         tree("single-sign-on", {"<enabled/>", "<keepalive-interval/>", "<keepalive-timeout/>",
                                 "<user-ip-cache-timeout/>", "<sso-through-bovpn/>"}),
         0,
         encodes(tree("single-sign-on", {el("enabled", 0), el("keepalive-interval", 10), el("keepalive-timeout", 60),
                                         el("user-ip-cache-timeout", 600), el("sso-through-bovpn", 0)}))},
        fails(kSso, tree("single-sign-on", {el("enabled", 0), el("keepalive-interval", 121)}), MGMT_BIND_CONSTRAINT,
              {constraint(field + "keepalive_interval", "121")}),
        fails(kSso, tree("single-sign-on", {el("enabled", 0), el("keepalive-interval", 0)}), MGMT_BIND_CONSTRAINT,
              {constraint(field + "keepalive_interval", "0")}),
        fails(kSso, tree("single-sign-on", {el("enabled", 0), el("keepalive-timeout", 9)}), MGMT_BIND_CONSTRAINT,
              {constraint(field + "keepalive_timeout", "9")}),
        fails(kSso, tree("single-sign-on", {el("enabled", 0), el("keepalive-timeout", 1201)}), MGMT_BIND_CONSTRAINT,
              {constraint(field + "keepalive_timeout", "1201")}),
        fails(kSso, tree("single-sign-on", {el("enabled", 0), el("user-ip-cache-timeout", 0)}), MGMT_BIND_CONSTRAINT,
              {constraint(field + "user_ip_cache_timeout", "0")}),
        fails(kSso, tree("single-sign-on", {el("enabled", 0), tree("exclude-ip-list", {el("exclude-ip", "1.2.3")})}),
              MGMT_BIND_PATTERN,
              {pattern("Ip_Type", "1.2.3")}),
        {&kSso, tree("single-sign-on", {el("sso-through-bovpn", 0)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
        // Agents: fixed order, the kind not tied to the address.
        ok(kAgent, agent(2, {el("ip-addr", "10.0.0.1")})),
        {&kAgent, agent(1, {el("description", "d"), el("ip-addr", "10.0.0.1")}), 0,
         encodes(agent(1, {el("ip-addr", "10.0.0.1")})), {unexpected("description")}, xsd::binding_only},
        fails(kAgent, agent(0, {el("ip-addr", "10.0.0.1")}), MGMT_BIND_CONSTRAINT, {constraint("Agent_Type.type", "0")}),
        fails(kAgent, agent(4, {el("ip-addr", "10.0.0.1")}), MGMT_BIND_CONSTRAINT, {constraint("Agent_Type.type", "4")}),
        fails(kAgent, agent(1, {}), MGMT_BIND_MISSING_REQUIRED, {kMissing}),
        fails(kAgent, agent(3, {el("domain", "10.0.0.1")}), MGMT_BIND_PATTERN, {pattern("Domain_Type", "10.0.0.1")}),
        {&kAgent, "", MGMT_BIND_INVALID_CHOICE, kNotEncoded, {invalid_choice("0")}, xsd::agrees,
         [](void *r) { static_cast<Agent_Type *>(r)->type = 1; }},
    });
}

// The required children may come in any order, mixed with the optional ones. An empty
// group-attr-type becomes 25 here, while the RADIUS server of a domain takes 11, so the two
// defaults are separate.
TEST_F(AuthSingleSignOn, RadiusSingleSignOn) {
    // The rows for the timeouts append to this list. Rows that need another value for one of these
    // children write the list out, since a second copy of a child would be a repetition.
    const std::vector<std::string> required = {el("enabled", 1), el("accounting-client-ip", "10.0.0.1"),
                                               el("secret", "s"), el("group-attr-type", 25)};
    const std::string field = "Radius_SSO_Type.";
    // Two kinds of overflow meet in this table. The timeouts hold 2147483648 and refuse it by
    // range, with the field and the value in the text; group-attr-type cannot hold 256, and its
    // error names neither.
    run("auth/radius-sso.xsd", {
        ok(kRadiusSso, tree("radius-sso", required)),
        ok(kRadiusSso, tree("radius-sso", {tree("exception-list", {exception_host("rsso-exception", "10.0.0.8"),
                                                                   exception_host("rsso-exception", "10.0.0.7")}),
                                           el("idle-timeout", 2147483647), el("session-timeout", 0),
                                           el("group-attr-type", 255), "<secret></secret>", el("enabled", 0),
                                           el("accounting-client-ip", "10.0.0.1")})),
        {&kRadiusSso,
         tree("radius-sso", {"<enabled/>", el("accounting-client-ip", "10.0.0.1"), el("secret", "s"),
                             "<group-attr-type/>", "<session-timeout/>", "<idle-timeout/>"}),
         0,
         encodes(tree("radius-sso", {el("enabled", 0), el("accounting-client-ip", "10.0.0.1"), el("secret", "s"),
                                     el("group-attr-type", 25), el("session-timeout", 0),
                                     el("idle-timeout", 7200)}))},
        fails(kRadiusSso, tree("radius-sso", required + std::vector<std::string>{el("session-timeout", 2147483648LL)}),
              MGMT_BIND_CONSTRAINT, {constraint(field + "session_timeout", "2147483648")}),
        fails(kRadiusSso, tree("radius-sso", required + std::vector<std::string>{el("idle-timeout", 2147483648LL)}),
              MGMT_BIND_CONSTRAINT, {constraint(field + "idle_timeout", "2147483648")}),
        fails(kRadiusSso,
              tree("radius-sso", {el("enabled", 1), el("accounting-client-ip", "10.0.0.1"), el("secret", "s"),
                                  el("group-attr-type", 256)}),
              MGMT_BIND_TOO_BIG, {"Value will not fit in target variable"}),
        fails(kRadiusSso,
              tree("radius-sso", {el("enabled", 1), el("accounting-client-ip", "10.0.0.1"),
                                  el("secret", repeat("s", 193)), el("group-attr-type", 25)}),
              MGMT_BIND_CONSTRAINT, {secret_constraint("Encrypt_String_192_Type")}),
        {&kRadiusSso, tree("radius-sso", {el("enabled", 1), el("secret", "s"), el("group-attr-type", 25)}),
         MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
    });
}

class AuthPortalPages : public BindingTest {};

// These sections are only read, so a row never writes them back.
binding_row reads(const binding_type &t, const std::string &input, std::function<void(const void *)> check) {
    // Status 0 with no errors means that a note on the context also fails the row. The encoding
    // must be kNotEncoded because these types carry a null encode function. Being declared in this
    // namespace, the function hides the harness builder of the same name, so a {} as third
    // argument means no check and is not taken for an encoding.
    return {&t, input, 0, kNotEncoded, {}, xsd::agrees, {}, std::move(check)};
}

// No text comes back from these sections, so the defaults have to be checked in the record itself.
// The rows show that a default is in place whether the element is missing or empty, and that
// presence tells these two apart.
TEST_F(AuthPortalPages, PortalTerminalServicesAndBanner) {
    // One character of three bytes in UTF-8. The banner test repeats it 20000 times, which makes
    // 60000 bytes; that this passes and 20001 fails shows that the limit counts characters and not
    // bytes.
    const std::string euro = "\xe2\x82\xac";
    run("auth/auth-portal-list.xsd", {
        reads(kPortalList, "<auth-portal-list/>",
              [](const void *r) { EXPECT_EQ(static_cast<const Auth_Portal_List_Type *>(r)->_elemList.count, 0u); }),
        // Only a name: every default in place, nothing present.
        reads(kPortal, tree("auth-portal", {el("name", "p")}),
              [](const void *r) {
                  const auto *p = static_cast<const Auth_Portal_Type *>(r);
                  // The defaults checked below are filled in although no element was read, so a
                  // text in the record is no sign that the input held one; presence is what tells.
                  EXPECT_EQ(p->presence, 0u);
                  // The default is an empty text and not a missing one. For a text that was never
                  // set, text_of would give "<absent>" instead.
                  EXPECT_EQ(text_of(p->page_title), "");
                  EXPECT_EQ(text_of(p->custom_message), "");
                  EXPECT_EQ(text_of(p->font_size), "medium");
                  EXPECT_EQ(text_of(p->text_color), "#000000");
                  EXPECT_EQ(text_of(p->panel_background_color), "#993333");
                  EXPECT_EQ(text_of(p->form_background_color), "#FFFFFF");
                  EXPECT_EQ(p->enable_custom, 0);
              }),
        reads(kPortal,
              tree("auth-portal", {el("name", "p"), "<panel-background-color/>", "<font-size/>",
                                   el("text-color", "#abcdef"), el("custom-message", repeat("m", 3000))}),
              [](const void *r) {
                  const auto *p = static_cast<const Auth_Portal_Type *>(r);
                  // An element that is there but empty leads to the same default as a missing one,
                  // and the given colour next to it is kept in lower case, as it was written.
                  EXPECT_EQ(text_of(p->panel_background_color), "#993333");
                  EXPECT_EQ(text_of(p->font_size), "medium");
                  EXPECT_EQ(text_of(p->text_color), "#abcdef");
              }),
        fails(kPortal, tree("auth-portal", {el("name", "p"), el("page-background-color", "#FFFFF")}),
              MGMT_BIND_PATTERN, {pattern("Css_Color", "#FFFFF")}),
        fails(kPortal, tree("auth-portal", {el("name", "p"), el("font-size", repeat("s", 256))}),
              MGMT_BIND_CONSTRAINT, {constraint("String_255_Type", repeat("s", 256))}),
        fails(kPortal, tree("auth-portal", {el("name", repeat("p", 48))}), MGMT_BIND_CONSTRAINT,
              {constraint("Name_Type", repeat("p", 48))}),
    });
    // The field that three of the refusals below would name. The value 4294967296 is the
    // exception, as it fails before a range is looked at.
    const std::string field = "Terminal_Service_Type.session_idle_timeout";
    // The timeout accepts 1 to 2147483647. Next come two different failures: 2147483648 still fits
    // an unsigned 32-bit variable and breaks the range, while 4294967296 is 2 to the power of 32
    // and no longer fits. The first row is written without line breaks, so the decoder is also
    // tested on input that does not have the writer's layout.
    run("auth/terminal-service.xsd", {
        reads(kTerminal, "<terminal-service><enabled/><session-idle-timeout/><agent-ip-list/></terminal-service>",
              [](const void *r) {
                  const auto *t = static_cast<const Terminal_Service_Type *>(r);
                  EXPECT_EQ(t->enabled, 0);
                  EXPECT_EQ(t->session_idle_timeout, 600u);
                  // The agent list is the one optional member, in bit 0. It counts as present
                  // because its element was in the input, even though the count below is 0.
                  EXPECT_EQ(t->presence, 1u);
                  EXPECT_EQ(t->agent_ip_list._elemList.count, 0u);
              }),
        reads(kTerminal,
              tree("terminal-service", {tree("agent-ip-list", {el("agent-ip", "10.0.0.1"), el("agent-ip", "10.0.0.2")}),
                                        el("enabled", 1), el("session-idle-timeout", 2147483647)}),
              [](const void *r) {
                  // Two addresses ahead of the required children: this section, too, takes its
                  // children in any order.
                  EXPECT_EQ(static_cast<const Terminal_Service_Type *>(r)->agent_ip_list._elemList.count, 2u);
              }),
        reads(kTerminal, tree("terminal-service", {el("enabled", 1), el("session-idle-timeout", 1)}), {}),
        fails(kTerminal, tree("terminal-service", {el("enabled", 1), el("session-idle-timeout", 0)}),
              MGMT_BIND_CONSTRAINT, {constraint(field, "0")}),
        fails(kTerminal, tree("terminal-service", {el("enabled", 1), el("session-idle-timeout", 2147483648LL)}),
              MGMT_BIND_CONSTRAINT, {constraint(field, "2147483648")}),
        fails(kTerminal, tree("terminal-service", {el("enabled", 1), el("session-idle-timeout", 4294967296LL)}),
              MGMT_BIND_TOO_BIG, {"Value will not fit in target variable"}),
        fails(kTerminal,
              tree("terminal-service", {el("enabled", 1), el("session-idle-timeout", 5),
                                        tree("agent-ip-list", {el("agent-ip", "10.0.0.256")})}),
              MGMT_BIND_PATTERN, {pattern("Ip_Type", "10.0.0.256")}),
    });
    // The enable element is required, so a banner with just a title fails. The other elements may
    // follow or precede it in any order.
    run("auth/logon-banner.xsd", {
        reads(kBanner, "<logon-banner><enable>0</enable></logon-banner>",
              [](const void *r) {
                  const auto *b = static_cast<const Logon_Banner_Type *>(r);
                  EXPECT_EQ(b->presence, 0u);
                  EXPECT_EQ(b->custom_logo, 0);
                  // A message that was not in the input stays null here, unlike the portal's
                  // texts, which get an empty default. Code that reads a banner has to expect the
                  // null.
                  EXPECT_EQ(b->message.text, nullptr);
              }),
        reads(kBanner, tree("logon-banner", {el("message", repeat(euro, 20000)), el("title", "t"), el("enable", 1),
                                             el("custom-logo", 1)}),
              {}),
        fails(kBanner, tree("logon-banner", {el("enable", 1), el("message", repeat(euro, 20001))}),
              MGMT_BIND_CONSTRAINT, {constraint("Logon_Banner_Type.message", repeat(euro, 20001))}),
        {&kBanner, tree("logon-banner", {el("title", "t")}), MGMT_BIND_MISSING_REQUIRED, kNotEncoded, {kMissing}},
    });
}

// ---- validated writes through the public edit operations ------------------------------

class AuthWrites : public SchemaWritesTest {};

// The same domain is added, updated and then refused, so all three fragments use the name "ad",
// which is also what the XPath selects. The refused fragment differs from the valid one in its
// deadtime alone, and the document must still hold the updated domain afterwards.
TEST_F(AuthWrites, DomainAddedUpdatedAndFacetBreakingOneRefused) {
    // The starting document already holds an empty auth-domain-list, which is the parent that the
    // domain is added under. The marker "dc=marker" works because the added fragment has the
    // search base "dc=example,dc=com", so finding it proves the update. The expected message is
    // that of the validation front end and names the limit 86400, unlike the binding's own text
    // for 86401.
    run_write_cases(
        "<profile><auth-domain-list/></profile>",
        {{"/profile/auth-domain-list", "/profile/auth-domain-list/auth-domain[name='ad']",
          domain({el("name", "ad"), el("type", 3), ldap()}),
          domain({el("name", "ad"), el("type", 3), ldap({el("search-base", "dc=marker")})}), "dc=marker",
          domain({el("name", "ad"), el("type", 3), ldap({el("deadtime", 86401)})}),
          {"The element 'deadtime' has a value of '86401' which is greater than the maximum value allowed of "
           "'86400'"}}});
}

}  // namespace
