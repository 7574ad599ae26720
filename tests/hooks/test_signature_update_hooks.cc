// The signature-update section keeps its proxy password enciphered in the
// stored configuration and answers it in clear.
#include <string>

#include "network_fixture.h"

namespace {

// The argument is the whole element and not just its text, so a test can tell a missing password
// ("") from an empty one.
std::string section(const std::string &password_element) {
    return "<signature-update><server-url>https://u.example/</server-url><auto-interval>60</auto-interval>"
           "<services><IPS>true</IPS><GAV>true</GAV><Engine>true</Engine></services>"
           "<proxy-access>true</proxy-access><proxy-server-address>10.0.0.9</proxy-server-address>"
           "<proxy-port>8080</proxy-port><proxy-user-name>me</proxy-user-name>" +
           password_element + "</signature-update>";
}

const char *const kSection = "/profile/signature-update";

class SignatureUpdateHookTest : public AbsObjectTest {
protected:
    void open_with(const std::string &password_element) { open(section(password_element)); }
    // Returns the stored form, where the password is still enciphered, while read() goes through
    // the hook that deciphers it.
    std::string stored(const char *xpath) { return get(xpath); }
};

TEST_F(SignatureUpdateHookTest, UpdateStoresThePasswordEncipheredAndReadAnswersItInClear) {
    cipher_scope cipher;
    open_with("");
    // The text p&lt;w in the markup is the password p<w. The cipher must get the three characters,
    // not the escaped form, or another system would receive a wrong password.
    ASSERT_EQ(mgmtapi_update(0, kSection, section("<proxy-password>p&lt;w</proxy-password>").c_str()), 0)
        << messages();
    // The enciphered text is escaped again for comparison, because it is searched for in
    // serialized markup.
    EXPECT_NE(stored(kSection).find("<proxy-password>" + escaped(enciphered("p<w")) + "</proxy-password>"),
              std::string::npos)
        << stored(kSection);
    EXPECT_NE(read(kSection).find("<proxy-password>p&lt;w</proxy-password>"), std::string::npos) << read(kSection);
    EXPECT_EQ(messages(), "");
}

TEST_F(SignatureUpdateHookTest, AMissingOrEmptyPasswordPassesUnchanged) {
    cipher_scope cipher;
    // The configuration is opened once with an old password, so the first update also shows that
    // leaving the element out removes it. The second update works on the result of the first.
    open_with("<proxy-password>x</proxy-password>");
    for (const char *password : {"", "<proxy-password></proxy-password>"}) {
        SCOPED_TRACE(password);
        ASSERT_EQ(mgmtapi_update(0, kSection, section(password).c_str()), 0) << messages();
        // Enciphered text is recognised by its "+enc[" marker. An empty password must stay empty,
        // not become the enciphered form of an empty string.
        EXPECT_EQ(stored(kSection).find("+enc["), std::string::npos);
        EXPECT_EQ(read(kSection).find("+enc["), std::string::npos);
    }
}

TEST_F(SignatureUpdateHookTest, ACipherFailureRefusesTheUpdateAndNamesNoSecret) {
    cipher_scope cipher(failing_cipher);
    open_with("");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSection, section("<proxy-password>hush</proxy-password>").c_str()));
    // The messages are kept in one copy, so the same text is shown to report the failure and not
    // to contain the password.
    const std::string text = messages();
    EXPECT_NE(text.find("encrypt password failed"), std::string::npos) << text;
    EXPECT_EQ(text.find("hush"), std::string::npos) << text;
}

TEST_F(SignatureUpdateHookTest, AStoredPasswordThatDoesNotDecipherIsNotAnswered) {
    cipher_scope cipher;
    // The value is placed in the configuration as it is, without the update that would encipher
    // it, so the read meets a form the cipher does not take.
    open_with("<proxy-password>+plain</proxy-password>");
    EXPECT_EQ(read(kSection), "<null>");
    EXPECT_NE(messages().find("decrypt password failed"), std::string::npos);
    // The error names the field and the section, which is enough to find the bad entry without
    // quoting its content.
    EXPECT_TRUE(has_error(0, "the stored proxy-password of signature-update cannot be deciphered")) << messages();
    EXPECT_EQ(messages().find("+plain"), std::string::npos) << messages();
}

}  // namespace
