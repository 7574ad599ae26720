// Sandbox analysis settings: the key and the token are stored as one
// enciphered credential and read back apart, the proxy password is stored
// enciphered, and the alarm action the findings name is kept present.
#include "../core/cipher_fixture.h"
#include "network_fixture.h"

namespace {

const char *const kApt = "/profile/system-parameters/apt";
// This path selects the sub-list and not the action inside it, so two APT actions in one type 10
// sub-list would still count as 1. A sub-list of type 10 that has no action named APT does not
// match.
const char *const kAptAlarm =
    "/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=10 and alarms/alarm-action/name='APT']";
// The list exists but holds nothing of type 10, so count(kAptAlarm) starts at 0 and an update has
// to add the sub-list beside the existing one of type 4.
const std::string kOtherAlarms =
    "<alarm-action-list><alarm-action-sub-list><alarm-action-type>4</alarm-action-type><alarms/>"
    "</alarm-action-sub-list></alarm-action-list>";

// The fields go in as raw markup after the hostname, so callers pass complete, well-formed
// elements or an empty string.
std::string server(const std::string &enabled, const std::string &fields) {
    return "<server><enabled>" + enabled + "</enabled><hostname>sandbox.example</hostname>" + fields + "</server>";
}
std::string apt(const std::string &inner) { return "<apt><enabled>true</enabled>" + inner + "</apt>"; }
// The password is not escaped here, so a value with < or & would break the fragment.
std::string proxy(const std::string &password) {
    return "<proxy-server><enabled>1</enabled><server-address>10.0.0.9</server-address><port>8080</port>"
           "<password>" + password + "</password></proxy-server>";
}

class SandboxHookTest : public NetworkHookTest {
protected:
    // An empty first argument leaves the apt section out altogether, which makes the next update
    // create it. Passing "<apt/>" stores an empty section instead.
    void open_apt(const std::string &stored, const std::string &alarms = kOtherAlarms) {
        open_network("", alarms, stored);
    }
    // Fetches one text node of the section by the direct call. Tests compare it with
    // enciphered(...) to see what was stored, while read(kApt) shows what a caller of the section
    // gets.
    std::string stored(const char *field) {
        return take(_mgmtapi_get_direct(0, (std::string(kApt) + "/" + field + "/text()").c_str()));
    }
};

TEST_F(SandboxHookTest, KeyAndTokenAreStoredAsOneCredentialAndReadApart) {
    cipher_scope cipher;
    // The pointers are not copies, so the strings behind them must outlive the loop. This is why
    // long_key is a named string declared before it.
    struct Case { const char *key, *token, *read_key, *read_token; };
    // With ";tok" the joined credential is 200 + 1 + 3 = 204 characters before enciphering, which
    // would expose a fixed buffer that cuts long input.
    const std::string long_key(200, 'k');
    // A semicolon belongs to the token: the credential splits at the first one.
    for (const Case &c : {Case{"key1", "tok1", "key1", "tok1"}, Case{"k", "t;u", "k", "t;u"},
                          Case{long_key.c_str(), "tok", long_key.c_str(), "tok"}}) {
        SCOPED_TRACE(c.key);
        // Reopening without a section keeps the cases apart: no credential of an earlier case can
        // satisfy the checks of a later one.
        open_apt("");
        std::string fields = std::string("<service-key>") + c.key + "</service-key><api-token>" + c.token +
                             "</api-token>";
        ASSERT_EQ(mgmtapi_update(0, kApt, apt(server("true", fields)).c_str()), 0) << messages();
        EXPECT_EQ(stored("server/credential"), enciphered(std::string(c.key) + ";" + c.token))
            << "joined whole, never cut";
        // Asked for by its own path, the credential comes back still enciphered. The split into
        // key and token shows in the answer for the whole section below.
        EXPECT_EQ(read("/profile/system-parameters/apt/server/credential/text()"),
                  enciphered(std::string(c.key) + ";" + c.token));
        std::string answer = read(kApt);
        EXPECT_NE(answer.find(std::string("<service-key>") + c.read_key + "</service-key>"), std::string::npos)
            << answer;
        EXPECT_NE(answer.find(std::string("<api-token>") + c.read_token + "</api-token>"), std::string::npos)
            << answer;
    }
}

TEST_F(SandboxHookTest, CredentialIsStoredAsWrittenUnlessServerOnWithKeyAndToken) {
    cipher_scope cipher;
    // Each of the three servers breaks one condition for joining: the first is switched off, the
    // second has no token, the third has no key. All carry a credential of their own, which must
    // survive instead of being replaced by a joined pair such as "k;t".
    for (const std::string &srv :
         {server("false", "<credential>mine</credential><service-key>k</service-key><api-token>t</api-token>"),
          server("true", "<credential>mine</credential><service-key>k</service-key>"),
          server("true", "<credential>mine</credential><api-token>t</api-token>")}) {
        SCOPED_TRACE(srv);
        open_apt("");
        ASSERT_EQ(mgmtapi_update(0, kApt, apt(srv).c_str()), 0) << messages();
        EXPECT_EQ(stored("server/credential"), enciphered("mine")) << "its type is an enciphered one";
    }
}

TEST_F(SandboxHookTest, ProxyPasswordIsStoredEncipheredAndReadInClear) {
    cipher_scope cipher;
    open_apt("");
    // This fragment has no server element, so the proxy password must be enciphered independently
    // of any key and token.
    ASSERT_EQ(mgmtapi_update(0, kApt, apt(proxy("s3cret")).c_str()), 0) << messages();
    EXPECT_EQ(stored("proxy-server/password"), enciphered("s3cret"));
    EXPECT_NE(read(kApt).find("<password>s3cret</password>"), std::string::npos);
    EXPECT_EQ(messages().find("s3cret"), std::string::npos);
}

TEST_F(SandboxHookTest, AnAddedSectionIsEncipheredAlike) {
    cipher_scope cipher;
    open_apt("");
    std::string fields = "<service-key>key</service-key><api-token>tok</api-token>";
    // The add names the parent, not the apt section, so the hook has to find the secrets inside a
    // fragment that arrives from one level higher. Server and proxy come together to show that
    // both are converted in one write.
    ASSERT_EQ(mgmtapi_add(0, "/profile/system-parameters", apt(server("true", fields) + proxy("pw")).c_str(), -1),
              0)
        << messages();
    EXPECT_EQ(count(kApt), 1);
    EXPECT_EQ(stored("server/credential"), enciphered("key;tok"));
    EXPECT_EQ(stored("proxy-server/password"), enciphered("pw"));
    EXPECT_EQ(count(kAptAlarm), 1);
}

TEST_F(SandboxHookTest, FirstUpdateAddsTheAlarmActionOnce) {
    cipher_scope cipher;
    open_apt("");
    // The starting count of 0 proves that the update below brings the alarm action, and not the
    // opened configuration.
    ASSERT_EQ(count(kAptAlarm), 0);
    ASSERT_EQ(mgmtapi_update(0, kApt, apt("").c_str()), 0) << messages();
    EXPECT_EQ(count(kAptAlarm), 1);
    // Texts of several matching nodes are answered run together, so a second action with the same
    // property would give "22" here.
    EXPECT_EQ(read("/profile/alarm-action-list/alarm-action-sub-list[alarm-action-type=10]/alarms/alarm-action/"
                   "property/text()"),
              "2");
    // The same update again must find the sub-list already present. Without that check every write
    // of the section would add another copy.
    ASSERT_EQ(mgmtapi_update(0, kApt, apt("").c_str()), 0) << messages();
    EXPECT_EQ(count(kAptAlarm), 1) << "later updates add nothing";
    EXPECT_EQ(count("/profile/system-parameters/apt"), 1) << "the missing section was created once";
}

TEST_F(SandboxHookTest, AConfigurationWithoutAlarmListGetsOne) {
    cipher_scope cipher;
    // The empty second argument leaves out the alarm list itself, so the update has to create the
    // list before it can put the type 10 sub-list into it.
    open_apt("<apt/>", "");
    ASSERT_EQ(mgmtapi_update(0, kApt, apt("").c_str()), 0) << messages();
    EXPECT_EQ(count(kAptAlarm), 1);
}

TEST_F(SandboxHookTest, FailuresLeaveNoTrace) {
    // The section is stored empty but present, so the refusals below at the apt path cannot be
    // blamed on a missing section.
    open_apt("<apt/>");
    {
        // The inner block ends the failing cipher before the working one is set up below.
        // Declaring both in one scope would let them overlap.
        cipher_scope cipher(failing_cipher);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(
            0, kApt, apt(server("true", "<service-key>k</service-key><api-token>t</api-token>")).c_str()));
        EXPECT_NE(messages().find("failed to encrypt APT key/token pair"), std::string::npos);
        // The fragment has no key or token, so this refusal comes from the proxy password alone
        // and covers the second place where the cipher can fail.
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kApt, apt(proxy("pw")).c_str()));
    }
    cipher_scope cipher;
    // The conditional folds any negative result into -1. The path names a server element the
    // stored empty section does not have, and the fragment brings a token with neither a key nor a
    // credential.
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, "/profile/system-parameters/apt/server",
                       server("true", "<api-token>t</api-token>").c_str()) < 0 ? -1 : 0);
    // An enciphered credential beyond its element's length is refused, not cut.
    std::string huge(300, 'x');
    // Key and token join to 300 + 1 + 300 = 601 characters before enciphering, against the 204
    // that an earlier test stores whole.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(
        0, kApt,
        apt(server("true", "<service-key>" + huge + "</service-key><api-token>" + huge + "</api-token>")).c_str()));
    // A first successful update adds this action, so a count of 0 after all the refusals shows
    // that none of them left it behind.
    EXPECT_EQ(count(kAptAlarm), 0) << "the alarm action went with the refused update";
}

TEST_F(SandboxHookTest, ReadAnswersStoredTextWhenCredentialCannotBeUsed) {
    cipher_scope cipher;
    // Deciphered without a semicolon: the stored text comes back as it is.
    std::string section = "<apt><server><enabled>true</enabled><credential>" + enciphered("nosemicolon") +
                          "</credential></server></apt>";
    // The section is placed in the configuration directly, because an update with a key and token
    // would always join them with a semicolon and could not produce this state.
    open_apt(section);
    std::string answer = read(kApt);
    EXPECT_NE(answer.find(enciphered("nosemicolon")), std::string::npos) << answer;
    // The answer must not contain a made-up key element: without a separator there is no telling
    // which part would be the key.
    EXPECT_EQ(answer.find("<service-key>"), std::string::npos) << answer;
    EXPECT_NE(messages().find("failed to parse decrypted credential"), std::string::npos);
}

}  // namespace
