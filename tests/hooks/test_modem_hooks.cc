// The modem settings: the built-in interface "Modem" exists while the modem
// is enabled, a user's object of that name moves out of the way, the link
// monitor probes the external interfaces and the password is stored
// enciphered.
#include <algorithm>
#include <vector>

#include "network_fixture.h"

namespace {

const char *const kModem = "/profile/system-parameters/modem";
const char *const kBuiltin = "/profile/interface-list/interface[if-item-list/item/modem='modem0']";

std::string modem(int enabled, const std::string &password = "") {
    // A cellular modem: it dials without an account.
    return "<modem><debug>0</debug>" + el("enabled", std::to_string(enabled)) +
           "<modem3g4g>1</modem3g4g><baud-rate>115200</baud-rate><retry-count>3</retry-count><speaker-volume>1</speaker-volume>"
           "<dial-timeout>120</dial-timeout><idle-timeout>0</idle-timeout><mtu>1500</mtu>"
           "<primary-dial><![CDATA[*99#]]></primary-dial>" +
           (password.empty() ? "" : el("password", password)) +
           "<manual-dns>0</manual-dns><primary-dns>0.0.0.0</primary-dns><secondary-dns>0.0.0.0</secondary-dns></modem>";
}

const std::string kBuiltinInterface =
    "<interface><name>Modem</name><description>Built-in Modem Interface</description><property>0</property>"
    "<if-item-list><item><item-type>8</item-type><modem>modem0</modem></item></if-item-list></interface>";
const std::string kExternal = net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal);

std::string alias(const std::string &name, const std::string &members) {
    return "<alias>" + el("name", name) + "<property>0</property>" + el("alias-member-list", members) + "</alias>";
}
std::string alias_member(const std::string &name) { return "<alias-member><type>2</type>" + el("alias-name", name) + "</alias-member>"; }
std::string tuple_member(const std::string &interface) {
    return "<alias-member><type>1</type><user>Any</user><address>Any</address>" + el("interface", interface) +
           "</alias-member>";
}

std::vector<int> delete_kinds;
int record_kind(int session, const char *, const char *, char *, const char *) {
    delete_kinds.push_back(kit::operation(session));
    return 0;
}

class ModemHookTest : public NetworkHookTest {
protected:
    void open_modem(const std::string &interfaces, const std::string &stored_modem, const std::string &aliases = "",
                    const std::string &monitord = "") {
        open_network(interfaces, "", stored_modem);
        if (!aliases.empty()) {
            ASSERT_EQ(mgmtapi_update_direct(0, "/profile/alias-list", el("alias-list", aliases).c_str()), 0) << messages();
        }
        if (!monitord.empty()) {
            ASSERT_EQ(mgmtapi_update_direct(0, "/profile/system-parameters/monitord", monitord.c_str()), 0) << messages();
        }
        mgmtapi_free_errs(0);
    }
    int update(const std::string &fragment) { return mgmtapi_update(0, kModem, fragment.c_str()); }
};

TEST_F(ModemHookTest, EnablingAddsTheBuiltinInterfaceOnce) {
    open_modem(kExternal, modem(0));
    ASSERT_EQ(update(modem(1)), 0) << messages();
    ASSERT_EQ(update(modem(1)), 0) << messages();
    EXPECT_EQ(count(kBuiltin), 1);
    EXPECT_EQ(count("/profile/interface-list/interface[name='Modem' and description='Built-in Modem Interface' and "
                    "property=0]/if-item-list/item[item-type=8]"),
              1);
    // Its fields are written as plain text.
    EXPECT_EQ(saved().find("CDATA"), std::string::npos);
    EXPECT_EQ(get("/profile/system-parameters/modem/primary-dial/text()"), "*99#");
}

TEST_F(ModemHookTest, AddingAnEnabledModemAddsTheInterface) {
    open_modem(kExternal, "");
    ASSERT_EQ(mgmtapi_add(0, "/profile/system-parameters", modem(1).c_str(), -1), 0) << messages();
    EXPECT_EQ(count(kBuiltin), 1);
    EXPECT_EQ(count(kModem), 1);
}

TEST_F(ModemHookTest, DisablingDeletesTheInterfaceAsADelete) {
    open_modem(kExternal + kBuiltinInterface, modem(1));
    static feature_validator rows[] = {{"interface", 0, record_kind}, {nullptr, 0, nullptr}};
    validator_table_override(rows);
    delete_kinds.clear();
    ASSERT_EQ(update(modem(0)), 0) << messages();
    EXPECT_EQ(count(kBuiltin), 0);
    EXPECT_EQ(count("/profile/interface-list/interface[name='External']"), 1);
    // Only a plain delete is validated: the one that ran had kind 4.
    EXPECT_NE(std::find(delete_kinds.begin(), delete_kinds.end(), kit::OP_DELETE), delete_kinds.end());
    // Disabled again: nothing left to delete.
    ASSERT_EQ(update(modem(0)), 0) << messages();
}

TEST_F(ModemHookTest, UsersInterfaceCalledModemMovesToTheFirstFreeName) {
    open_modem(net::physical("Modem", 1) + net::physical("User0-Modem", 3, 3) + kExternal, modem(0));
    ASSERT_EQ(update(modem(1)), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface[name='User1-Modem']/if-item-list/item/physical-if[if-num=1]"), 1);
    EXPECT_EQ(count("/profile/interface-list/interface[name='User0-Modem']/if-item-list/item/physical-if[if-num=3]"), 1);
    EXPECT_EQ(count("/profile/interface-list/interface[name='Modem']"), 1);
    EXPECT_EQ(count(kBuiltin), 1);
}

TEST_F(ModemHookTest, UsersAliasCalledModemMovesAndEveryMemberFollows) {
    open_modem(kExternal, modem(0),
               alias("Modem", tuple_member("External")) + alias("User0-Modem", tuple_member("External")) +
                   alias("Group", alias_member("Modem") + alias_member("User0-Modem") + alias_member("Modem")) +
                   alias("Other", alias_member("Modem")));
    ASSERT_EQ(update(modem(1)), 0) << messages();
    const std::string aliases = "/profile/alias-list/alias";
    EXPECT_EQ(count(aliases + "[name='User1-Modem']/alias-member-list/alias-member/interface[.='External']"), 1);
    EXPECT_EQ(count(aliases + "/alias-member-list/alias-member[alias-name='Modem']"), 0);
    EXPECT_EQ(count(aliases + "[name='Group']/alias-member-list/alias-member[alias-name='User1-Modem']"), 2);
    EXPECT_EQ(count(aliases + "[name='Group']/alias-member-list/alias-member[alias-name='User0-Modem']"), 1);
    EXPECT_EQ(count(aliases + "[name='Other']/alias-member-list/alias-member[alias-name='User1-Modem']"), 1);
    EXPECT_EQ(count(kBuiltin), 1);
}

TEST_F(ModemHookTest, PasswordIsStoredEncipheredAndReadDeciphered) {
    cipher_scope cipher;
    open_modem(kExternal, modem(0));
    ASSERT_EQ(update(modem(0, "dial-secret")), 0) << messages();
    EXPECT_EQ(get("/profile/system-parameters/modem/password/text()"), enciphered("dial-secret"));
    EXPECT_EQ(value_in(read(kModem), "/modem/password"), "dial-secret");
    // A field of the block reads as stored.
    EXPECT_EQ(read("/profile/system-parameters/modem/password/text()"), enciphered("dial-secret"));
    // Without a password the block reads as stored.
    ASSERT_EQ(update(modem(0)), 0) << messages();
    EXPECT_EQ(compact(read(kModem)), compact(get(kModem)));
}

TEST_F(ModemHookTest, LinkMonitorProbesTheExternalInterfaces) {
    const std::string probed = "/profile/system-parameters/monitord/probe-list/probe";
    open_modem(kExternal + net::physical("Trusted", 1), modem(0));
    ASSERT_EQ(update(modem(1)), 0) << messages();
    EXPECT_EQ(count(probed), 1);
    EXPECT_EQ(count(probed + "[if-name='External' and probe-interval=5 and deactivate-count=3 and reactivate-count=3]"),
              1);
    EXPECT_EQ(count(probed + "/if-num"), 0);
    // Disabled with that one probe left: no probe list at all.
    ASSERT_EQ(update(modem(0)), 0) << messages();
    EXPECT_EQ(count("/profile/system-parameters/monitord/probe-list"), 0);
}

TEST_F(ModemHookTest, RefusedHooksLeaveNoTrace) {
    {
        // The password cannot be enciphered; it shows in no message.
        cipher_scope cipher;
        open_modem(kExternal, modem(0));
        EXPECT_REFUSED_WITHOUT_TRACE(update(modem(1, "refused-dial-secret")));
        EXPECT_EQ(messages().find("refused-dial-secret"), std::string::npos);
    }
    {
        // A stored password that does not decipher is not handed out.
        cipher_scope cipher;
        mgmtapi_close(0);
        open_modem(kExternal, modem(0, "+stored-dial-secret"));
        EXPECT_EQ(read(kModem), "<null>");
        EXPECT_TRUE(has_error(0, "failed to decipher the modem password."));
        EXPECT_EQ(messages().find("+stored-dial-secret"), std::string::npos);
    }
    // The link monitor refuses its write after the interface was added.
    mgmtapi_close(0);
    open_modem(kExternal, modem(0));
    refuse_writes_into("monitord");
    EXPECT_REFUSED_WITHOUT_TRACE(update(modem(1)));
    EXPECT_EQ(count(kBuiltin), 0);
    EXPECT_TRUE(has_error(0, "Failed to update monitord"));
}

}  // namespace
