// The settings sections that keep secrets for outside services: every
// secret is stored enciphered, read back in clear, and never shown in a
// message.
#include "network_fixture.h"

namespace {

const char *const kProxy = "/profile/system-parameters/sitegate-proxy-server";
const char *const kSnmp = "/profile/system-parameters/snmp-conf";
const char *const kEnforcement = "/profile/system-parameters/mobile-vpn-enforcement";

std::string proxy(const std::string &password) {
    return "<sitegate-proxy-server><enabled>1</enabled><server-address>10.0.0.9</server-address><port>3128</port>"
           "<auth>basic</auth><user-name>u</user-name><password>" +
           password + "</password></sitegate-proxy-server>";
}

// The extra elements go between auth-pass and priv-algm, so callers pass the enciphered-type
// fields in that order. The plain auth-pass is always there, to show that the hook leaves it
// alone.
std::string snmp(const std::string &v3_secrets) {
    return "<snmp-conf><snmp-protocol><snmp-version>3</snmp-version><snmp-v3><user-name>mon</user-name>"
           "<auth-algm>1</auth-algm><auth-pass>plain-a</auth-pass>" +
           v3_secrets +
           "<priv-algm>1</priv-algm></snmp-v3></snmp-protocol>"
           "<snmp-trap><snmp-trap-version>0</snmp-trap-version></snmp-trap></snmp-conf>";
}

// The second account is fixed at u2 and p2, so a test can see whether the conversion goes on past
// the first one.
std::string enforcement(const std::string &psk, const std::string &uuid, const std::string &account_psk) {
    return "<mobile-vpn-enforcement><enabled>1</enabled><primary-psk>" + psk +
           "</primary-psk><hzr-account-list><account><uuid>" + uuid + "</uuid><psk>" + account_psk +
           "</psk></account><account><uuid>u2</uuid><psk>p2</psk></account></hzr-account-list>"
           "</mobile-vpn-enforcement>";
}

// An empty argument gives a section without a cw-server element, a form the hook must accept even
// though it has nothing to encipher.
std::string connectwise(const std::string &server) {
    return "<connectwise><enabled>1</enabled>" + server + "</connectwise>";
}

std::string cw_server(const std::string &pub, const std::string &priv) {
    return "<cw-server><host>https://cw.example</host><company>c</company><public-api-key>" + pub +
           "</public-api-key><private-api-key>" + priv + "</private-api-key><company-id>7</company-id></cw-server>";
}

class SecretFieldHooks : public NetworkHookTest {
protected:
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    // The field is given without its leading slash and starts at the section's own element,
    // because the answer of read() has that element as its root and not the profile.
    std::string shown(const char *xpath, const char *field) {
        return value_in(read(xpath), (std::string("/") + field).c_str());
    }
    // As a member it lives as long as the fixture, so the cipher is in place for the whole body of
    // each test, including the ones that open several configurations.
    cipher_scope cipher_;
};

// The proxy section has no schema of its own, so only its read is reached.
TEST_F(SecretFieldHooks, TheProxyPasswordIsReadInClear) {
    // The password is put in enciphered already, since no update runs here to convert it.
    open("", proxy(enciphered("s3cret")));
    EXPECT_EQ(shown(kProxy, "sitegate-proxy-server/password"), "s3cret");
    EXPECT_EQ(shown(kProxy, "sitegate-proxy-server/server-address"), "10.0.0.9");
    EXPECT_EQ(count(std::string(kProxy) + "/password"), 1) << "the stored form stays";
    // The read must decipher a copy. Changing the stored node in place would leave the password in
    // clear in the configuration after a mere read.
    EXPECT_EQ(text(std::string(kProxy) + "/password"), enciphered("s3cret"));
}

TEST_F(SecretFieldHooks, SnmpPassPhrasesPassTheCipherThePlainOnesStay) {
    // The section is opened without the two enciphered fields but must exist, as an update does
    // not create this one.
    open("", snmp(""));
    ASSERT_EQ(mgmtapi_update(0, kSnmp,
                             snmp("<auth-pass-enc>auth1</auth-pass-enc><priv-pass-enc>priv1</priv-pass-enc>").c_str()),
              0)
        << messages();
    const std::string v3 = std::string(kSnmp) + "/snmp-protocol/snmp-v3";
    EXPECT_EQ(text(v3 + "/auth-pass-enc"), enciphered("auth1"));
    EXPECT_EQ(text(v3 + "/priv-pass-enc"), enciphered("priv1"));
    // The plain field sits beside auth-pass-enc and has a similar name, so this guards against
    // converting it by mistake.
    EXPECT_EQ(text(v3 + "/auth-pass"), "plain-a");
    const std::string answer = read(kSnmp);
    EXPECT_EQ(value_in(answer, "/snmp-conf/snmp-protocol/snmp-v3/auth-pass-enc"), "auth1");
    EXPECT_EQ(value_in(answer, "/snmp-conf/snmp-protocol/snmp-v3/priv-pass-enc"), "priv1");

    // The second write has one pass phrase only. It replaces the section instead of merging, so
    // the earlier auth-pass-enc goes, and its absence must fail neither the write nor the read.
    ASSERT_EQ(mgmtapi_update(0, kSnmp, snmp("<priv-pass-enc>only</priv-pass-enc>").c_str()), 0) << messages();
    EXPECT_EQ(count(v3 + "/auth-pass-enc"), 0);
    EXPECT_EQ(value_in(read(kSnmp), "/snmp-conf/snmp-protocol/snmp-v3/priv-pass-enc"), "only");
}

TEST_F(SecretFieldHooks, SnmpIsNeverCreatedByItsUpdate) {
    // Nothing is stored for SNMP, and the update must report that instead of adding the section as
    // the ticketing and enforcement updates do.
    open("");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSnmp, snmp("").c_str()));
    EXPECT_NE(messages().find("config file can't find the node."), std::string::npos);
}

TEST_F(SecretFieldHooks, TicketingKeysAreStoredEncipheredAndAServerlessSectionAsWritten) {
    open("");
    // The section is missing at first, so this write creates it. With no server there is no key to
    // convert, and neither the write nor the read may treat that as a failure.
    ASSERT_EQ(mgmtapi_update(0, "/profile/connectwise", connectwise("").c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/connectwise[enabled=1]"), 1);
    EXPECT_EQ(value_in(read("/profile/connectwise"), "/connectwise/enabled"), "1");

    ASSERT_EQ(mgmtapi_update(0, "/profile/connectwise", connectwise(cw_server("pub", "priv")).c_str()), 0)
        << messages();
    // Both keys are checked, as the public one counts as a secret here too.
    EXPECT_EQ(text("/profile/connectwise/cw-server/public-api-key"), enciphered("pub"));
    EXPECT_EQ(text("/profile/connectwise/cw-server/private-api-key"), enciphered("priv"));
    const std::string answer = read("/profile/connectwise");
    EXPECT_EQ(value_in(answer, "/connectwise/cw-server/public-api-key"), "pub");
    EXPECT_EQ(value_in(answer, "/connectwise/cw-server/private-api-key"), "priv");
}

TEST_F(SecretFieldHooks, EnforcementWriteCreatesTheSectionAndEnciphersEveryKeyAndIdentifier) {
    open("");
    ASSERT_EQ(mgmtapi_update(0, kEnforcement, enforcement("psk1", "id1", "apsk1").c_str()), 0) << messages();
    EXPECT_EQ(text(std::string(kEnforcement) + "/primary-psk"), enciphered("psk1"));
    const std::string account = std::string(kEnforcement) + "/hzr-account-list/account";
    // The account identifier is enciphered along with the keys, so searching the stored section
    // for a clear uuid would find nothing.
    EXPECT_EQ(text(account + "[1]/uuid"), enciphered("id1"));
    EXPECT_EQ(text(account + "[1]/psk"), enciphered("apsk1"));
    // The value p2 belongs to the second account, so this fails if the conversion stops after the
    // first.
    EXPECT_EQ(text(account + "[2]/psk"), enciphered("p2"));
    const std::string answer = read(kEnforcement);
    EXPECT_EQ(value_in(answer, "/mobile-vpn-enforcement/primary-psk"), "psk1");
    EXPECT_EQ(value_in(answer, "/mobile-vpn-enforcement/hzr-account-list/account[1]/uuid"), "id1");
    EXPECT_EQ(value_in(answer, "/mobile-vpn-enforcement/hzr-account-list/account[2]/psk"), "p2");
}

// A secret the cipher cannot convert refuses the whole write, leaves no
// clear secret and no default section behind, and is never named.
TEST_F(SecretFieldHooks, ASecretTheCipherRefusesFailsTheWriteWithoutTraceOrEcho) {
    // The system member is what is stored before the write. The snmp row needs its section there,
    // or the update would be refused for the missing node and never reach the cipher. The other
    // rows start with nothing, so a section created for the write must vanish again. In the
    // connectwise row the public key is acceptable and the private one is not, so a half-converted
    // server must not remain.
    struct {
        const char *what, *xpath;
        std::string system, xml;
    } cases[] = {
        {"snmp", kSnmp, snmp(""), snmp("<priv-pass-enc>refused-snmp</priv-pass-enc>")},
        {"connectwise", "/profile/connectwise", "", connectwise(cw_server("pub", "refused-cw"))},
        {"enforcement uuid", kEnforcement, "", enforcement("psk", "refused-uuid", "p")},
        {"enforcement psk", kEnforcement, "", enforcement("refused-psk", "u", "p")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open("", c.system);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, c.xpath, c.xml.c_str()));
        const std::string all = messages();
        // An empty message would pass the next check without proving anything, so there must be
        // some text first.
        EXPECT_FALSE(all.empty());
        // The refused values share the prefix "refused-", so one search covers all the rows.
        EXPECT_EQ(all.find("refused-"), std::string::npos) << all;
        // The next round opens a new configuration on the same handle, so this one has to be
        // closed first.
        mgmtapi_close(0);
    }
}

TEST_F(SecretFieldHooks, AStoredFormTheCipherCannotReadAnswersNothing) {
    // Stored without the hooks (the configuration as loaded), in a form the
    // cipher does not take.
    open("<autotask><enabled>1</enabled><autotask-server><username>u</username><password>+clear</password>"
         "<account>1</account><product>p</product><ticket-priority>1</ticket-priority></autotask-server></autotask>",
         proxy("+clear"));
    // The whole answer is withheld, not just the password: address, port and user name are not
    // returned either.
    EXPECT_EQ(read(kProxy), "<null>");
    EXPECT_EQ(read("/profile/autotask"), "<null>");
    // The messages are collected after both reads, so the checks below cover the proxy and the
    // autotask section together.
    const std::string all = messages();
    EXPECT_NE(all.find("decrypt password failed"), std::string::npos) << all;
    EXPECT_NE(all.find("the stored password of sitegate-proxy-server cannot be deciphered"), std::string::npos) << all;
    EXPECT_NE(all.find("Failed to decrypt the autotask server secrets"), std::string::npos) << all;
    // The error may name the section and the field, but must not quote the stored text, which
    // could be the secret itself in clear.
    EXPECT_EQ(all.find("+clear"), std::string::npos) << all;
}

}  // namespace
