// Abstract accounts through the C interface: the account with its password
// encoded and its own auth group of the local domain, found again by that
// group's item; failures leave nothing behind and quote no password.
#include "abs_fixture.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

const char *const kList = "/profile/abs-account-list";
const char *const kPassword = "Pa55-w0rd";

std::string account(const std::string &id, const std::string &extra = "", const char *password = kPassword,
                    int idle = 7200) {
    return "<abs-account><id>" + id + "</id><password>" + password + "</password><idle-timeout>" +
           std::to_string(idle) + "</idle-timeout><session-timeout>0</session-timeout><role-list><role>end user</role>"
           "</role-list>" + extra + "</abs-account>";
}
const std::string kLogin = "<enable-login-setting>1</enable-login-setting><login-setting><login-limit>3</login-limit>"
                           "</login-setting>";

std::string local_group(const std::string &name, const std::string &id, const std::string &extra = "") {
    return "<auth-group><name>" + name + "</name><property>0</property><auth-group-item><item><type>1</type><user-id>" +
           id + "</user-id><auth-domain>Kelbryn-DB</auth-domain></item></auth-group-item>" + extra + "</auth-group>";
}
std::string stored_account(const std::string &id) {
    return "<account><id>" + id + "</id><password>p</password><idle-timeout>60</idle-timeout><session-timeout>0"
           "</session-timeout><role-list><role>admin</role></role-list></account>";
}

class AbsAccountTest : public AbsObjectTest {
protected:
    void expect_no_password_in_messages() {
        for (const std::string &text : error_texts(0))
            EXPECT_EQ(text.find(kPassword), std::string::npos) << "a message quotes the password: " << text;
    }
};

TEST_F(AbsAccountTest, AddWritesTheAuthGroupFirstThenTheAccountAtTheEnd) {
    open("<auth-group-list><auth-group><name>other</name></auth-group></auth-group-list><account-list>" +
         stored_account("admin") + "</account-list>");
    ASSERT_EQ(mgmtapi_add(0, kList, account("alice", "<description>A</description>" + kLogin).c_str(), -1), 0)
        << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[1][name='alice.1' and property=0 and description='A' and "
                    "enable-login-setting=1 and login-setting/login-limit=3 and count(auth-group-item/item)=1]"
                    "/auth-group-item/item[type=1 and user-id='alice' and auth-domain='Kelbryn-DB']"),
              1);
    EXPECT_EQ(count("/profile/account-list/account[2][id='alice' and description='A' and idle-timeout=7200 and "
                    "role-list/role='end user']"),
              1);
    // The stand-in encoder stores the password's encoded form, here the
    // password itself.
    EXPECT_EQ(get("/profile/account-list/account[id='alice']/password/text()"), kPassword);
    EXPECT_EQ(count("/profile/account-list/account[id='alice']/enable-login-setting"), 0)
        << "login settings live in the auth group";
    std::string log = change_log();
    EXPECT_LT(log.find("<auth-group>"), log.find("<account>")) << log;
}

TEST_F(AbsAccountTest, ReadsGiveOneAccountOrTheListAndSkipBuiltInOnes) {
    open("<auth-group-list>" + local_group("alice.1", "alice", kLogin) + "</auth-group-list><account-list>" +
         stored_account("alice") + stored_account("bob") +
         "<account><id>sys</id><property>32</property><password>p</password><idle-timeout>1</idle-timeout>"
         "<session-timeout>0</session-timeout><role-list><role>admin</role></role-list></account></account-list>");
    std::string one = read("/profile/abs-account-list/abs-account[id='alice']");
    EXPECT_EQ(one.rfind("<abs-account>", 0), 0u) << one;
    EXPECT_NE(one.find("<login-limit>3</login-limit>"), std::string::npos) << one;
    std::string all = read(kList);
    EXPECT_EQ(all.rfind("<abs-account-list>", 0), 0u) << all;
    EXPECT_EQ(all.find("<id>sys</id>"), std::string::npos) << all;
    EXPECT_TRUE(has_error(0, "Kelbryn-DB user 'bob' is not in the authorized users/groups list.")) << messages();
    EXPECT_NE(all.find("<id>bob</id>"), std::string::npos) << "reported without login settings";
    EXPECT_EQ(read("/profile/abs-account-list/abs-account[id='sys']"), "<null>");

    mgmtapi_close(0);
    open("<auth-group-list/><account-list/>");
    ASSERT_EQ(mgmtapi_add(0, kList, account("hidden", "<property>32</property>").c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='hidden.1' and property=32]"), 1);
    EXPECT_EQ(read(kList), "<null>") << "an account of property 32 is never reported";
}

TEST_F(AbsAccountTest, UpdateFindsTheAccountsGroupByItsItem) {
    // alice.1 is another domain's entry, so the account's group is alice.2.
    open("<auth-group-list><auth-group><name>alice.1</name><property>0</property><auth-group-item><item><type>1</type>"
         "<user-id>alice</user-id><auth-domain>RADIUS</auth-domain></item></auth-group-item></auth-group>"
         "</auth-group-list><account-list/>");
    ASSERT_EQ(mgmtapi_add(0, kList, account("alice").c_str(), -1), 0) << messages();
    ASSERT_EQ(count("/profile/auth-group-list/auth-group[name='alice.2']"), 1);
    // An empty password keeps the stored one.
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-account-list/abs-account[id='alice']",
                             account("alice", "<description>new</description>" + kLogin, "", 60).c_str()),
              0)
        << messages();
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 2) << "no further group";
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='alice.2' and description='new' and "
                    "login-setting/login-limit=3]"),
              1);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='alice.1' and not(login-setting)]"), 1);
    EXPECT_EQ(count("/profile/account-list/account[id='alice' and idle-timeout=60 and description='new']"), 1);
    EXPECT_EQ(get("/profile/account-list/account[id='alice']/password/text()"), kPassword);

    // Without login settings in the fragment they are removed.
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-account-list/abs-account[id='alice']", account("alice").c_str()), 0);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group[name='alice.2' and not(enable-login-setting) and "
                    "not(login-setting)]"),
              1);
}

TEST_F(AbsAccountTest, AnUpdateRefusedHalfWayLeavesTheDocumentAsItWas) {
    open("<auth-group-list>" + local_group("bob.1", "bob") + "</auth-group-list><account-list>" +
         stored_account("alice") + "</account-list>");
    // bob's auth group is rewritten, then no account bob can be replaced.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/abs-account-list/abs-account[id='alice']",
                                                account("bob", "<description>x</description>").c_str()));
    EXPECT_TRUE(has_code(0, 13));
    expect_no_password_in_messages();
}

TEST_F(AbsAccountTest, DeleteRemovesTheAccountAndOnlyItsOwnGroups) {
    open("<auth-group-list>" + local_group("alice.1", "alice") +
         "<auth-group><name>Everyone</name><property>0</property><auth-group-item><item><type>2</type>"
         "<membership-id>Everyone</membership-id><auth-domain></auth-domain></item><item><type>1</type>"
         "<user-id>alice</user-id><auth-domain>Kelbryn-DB</auth-domain></item></auth-group-item></auth-group>"
         "</auth-group-list><account-list>" +
         stored_account("alice") + stored_account("bob") + "</account-list>");
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-account-list/abs-account[id='alice']"), 0) << messages();
    EXPECT_EQ(get("/profile/account-list/account/id/text()"), "bob");
    EXPECT_EQ(get("/profile/auth-group-list/auth-group/name/text()"), "Everyone")
        << "a group that lists the account among others stays";
    // An account without its authorized group cannot be deleted; with the
    // group back it can.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/abs-account-list/abs-account[id='bob']"));
    EXPECT_TRUE(has_error(0, "account delete check: the account belongs to no authorized user group")) << messages();
    mgmtapi_free_errs(0);
    ASSERT_EQ(mgmtapi_add(0, "/profile/auth-group-list", local_group("bob.1", "bob").c_str(), -1), 0) << messages();
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-account-list/abs-account[id='bob']"), 0) << messages();
    EXPECT_EQ(count("/profile/account-list/account"), 0);

    // The whole list: every account goes with its own groups, in one edit.
    ASSERT_EQ(mgmtapi_add(0, kList, account("carol").c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_add(0, kList, account("dave").c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_delete(0, kList), 0) << messages();
    EXPECT_EQ(count("/profile/account-list/account"), 0);
    EXPECT_EQ(get("/profile/auth-group-list/auth-group/name/text()"), "Everyone");
}

TEST_F(AbsAccountTest, RefusedWritesQuoteNoPasswordAndWriteNothing) {
    open("<auth-group-list/><account-list/>");
    const std::string too_long(40, 'k');
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, account("alice", "", too_long.c_str()).c_str(), -1));
    for (const std::string &text : error_texts(0))
        EXPECT_EQ(text.find(too_long), std::string::npos) << text;
    // The account is refused once the auth group is written.
    mgmtapi_close(0);
    open("<auth-group-list/><account-list/>");
    refuse_writes_into("account-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, account("alice").c_str(), -1));
    EXPECT_TRUE(has_error(0, "refused for the test"));
    expect_no_password_in_messages();
}

// Without the platform's one-way encoding a password is never stored as
// given, on an add or an update.
TEST_F(AbsAccountTest, APasswordTheEncodingCannotTakeIsRefused) {
    open("<auth-group-list/><account-list/>");
    ASSERT_EQ(mgmtapi_add(0, kList, account("bob").c_str(), -1), 0) << messages();
    kit::password_encode_override(nullptr);
    const std::string encoding_missing =
        "The platform's password encoding (config_password_encode) gave no encoded password: an appliance's platform "
        "supplies it";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, account("alice").c_str(), -1));
    EXPECT_TRUE(has_error(0, encoding_missing)) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, "/profile/abs-account-list/abs-account[id='bob']", account("bob", "", "N3w-pass").c_str()));
    EXPECT_TRUE(has_error(0, encoding_missing)) << messages();
    EXPECT_EQ(get("/profile/account-list/account[id='bob']/password/text()"), kPassword);
    expect_no_password_in_messages();
}

TEST_F(AbsAccountTest, IdsWithBothQuotesSelectOnlyTheirAccount) {
    open("<auth-group-list/><account-list>" + stored_account("o") + "</account-list>");
    const std::string id = "o'neil \"x\"";
    ASSERT_EQ(mgmtapi_add(0, kList, account(id, kLogin).c_str(), -1), 0) << messages();
    EXPECT_EQ(get("/profile/auth-group-list/auth-group[1]/name/text()"), id + ".1");
    const char *xpath = "/profile/abs-account-list/abs-account[id=concat('o',\"'\",'neil \"x\"')]";
    EXPECT_NE(read(xpath).find("<login-limit>3</login-limit>"), std::string::npos);
    ASSERT_EQ(mgmtapi_delete(0, xpath), 0) << messages();
    EXPECT_EQ(get("/profile/account-list/account/id/text()"), "o");
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 0);
}

}  // namespace

namespace {

// A stand-in encoder that shows each encoding.
std::optional<std::string> marking_cipher(const char *text, kit::cipher_direction direction) {
    if (direction == kit::ENCIPHER) return std::string("enc:") + text;
    return std::string(text);
}

TEST_F(AbsAccountTest, AnAccountReadAndWrittenBackKeepsItsStoredPassword) {
    kit::password_cipher_override(marking_cipher);
    struct restore {
        ~restore() { kit::password_cipher_override(nullptr); }
    } restored;
    open("<auth-group-list/><account-list/>");
    ASSERT_EQ(mgmtapi_add(0, kList, account("alice").c_str(), -1), 0) << messages();
    const char *stored = "/profile/account-list/account[id='alice']/password/text()";
    EXPECT_EQ(get(stored), std::string("enc:") + kPassword);
    const char *one = "/profile/abs-account-list/abs-account[id='alice']";
    std::string answer = read(one);
    ASSERT_EQ(mgmtapi_update(0, one, answer.c_str()), 0) << messages();
    EXPECT_EQ(get(stored), std::string("enc:") + kPassword) << "encoded once";
    // A new password is encoded.
    ASSERT_EQ(mgmtapi_update(0, one, account("alice", "", "N3w-pass").c_str()), 0) << messages();
    EXPECT_EQ(get(stored), "enc:N3w-pass");
}

}  // namespace

namespace {

TEST_F(AbsAccountTest, AListReadAnswersTheAccountsItCanAndNamesTheOthers) {
    open("<auth-group-list>" + local_group("alice.1", "alice", "<enable-login-setting>x</enable-login-setting>") +
         local_group("bob.1", "bob") + "</auth-group-list><account-list>" + stored_account("alice") +
         stored_account("bob") + "</account-list>");
    std::string all = read(kList);
    EXPECT_NE(all.find("<id>bob</id>"), std::string::npos) << all;
    EXPECT_EQ(all.find("<id>alice</id>"), std::string::npos) << all;
    std::vector<std::string> texts = error_texts(0);
    std::vector<int> codes = error_codes(0);
    bool named = false;
    for (size_t i = 0; i < texts.size(); ++i)
        named = named || (texts[i] == "account 'alice' cannot be read as an abstract account" && codes[i] == 0);
    EXPECT_TRUE(named) << ::testing::PrintToString(texts);
}

}  // namespace
