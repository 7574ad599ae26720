// The SSL VPN client connections: the account name is stored with the mark
// of the client's kind and read without it, the password is stored
// enciphered and read in clear, and a branch-office client over TLS keeps
// an interface entry and its membership of the allow policies.
#include "network_fixture.h"

namespace {

const char *const kList = "/profile/ssl-client-list";

// A client with a user name connects to a server of its own with a
// pre-shared key (unless the tail gives one); one without a user name
// carries a whole configuration text instead, as the client check asks.
std::string client(int type, const std::string &name, std::string tail = "") {
    std::string server = "<server-name>" + escaped(name) + ".example.net</server-name>";
    const size_t user_end = tail.find("</username>");
    if (user_end == std::string::npos) {
        server = "<server-name></server-name>";
        if (tail.find("<ovpn-content>") == std::string::npos) tail += "<ovpn-content>remote</ovpn-content>";
    } else if (tail.find("<password>") == std::string::npos) {
        tail.insert(user_end + 11, "<password>psk</password>");
    }
    return "<ssl-client>" + el("type", std::to_string(type)) + el("name", name) + server +
           "<port>443</port><enabled>1</enabled>" + tail + "</ssl-client>";
}
std::string username(const std::string &name) { return el("username", escaped(name)); }
std::string password(const std::string &secret) { return el("password", secret); }

// Managed clients need the management client.
const std::string kManagementClient =
    "<dvcp-client><enabled>1</enabled><client-id>fw</client-id><server-port>4110</server-port>"
    "<primary-server><ip>10.0.0.5</ip><password>+enc[wp]</password></primary-server>"
    "<lease-interval>60</lease-interval><debug>0</debug><ca-cert/></dvcp-client>";

std::string item(const std::string &name) { return std::string(kList) + "/ssl-client[name='" + name + "']"; }

class SslClientHooks : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        open_network("", "<ssl-client-list/>", kManagementClient);
    }
    int add(const std::string &xml) { return mgmtapi_add(0, kList, xml.c_str(), -1); }
    std::string stored(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    // The interface entry of a type-2 client.
    int interfaces(const std::string &name) {
        return count("/profile/interface-list/interface[name='" + name + "']/if-item-list/item[item-type=14 and ssl-client='" +
                     name + "']");
    }
    // The client's membership of both allow policies, by their concrete aliases.
    int memberships(const std::string &name) {
        return count("/profile/alias-list/alias[starts-with(name, 'BOVPN-Allow.')]/alias-member-list/alias-member[interface='" +
                     name + "']");
    }
    int allow_policies() {
        return count("/profile/abs-policy-list/abs-policy[name='BOVPN-Allow.in' or name='BOVPN-Allow.out']");
    }
    cipher_scope cipher_;
};

TEST_F(SslClientHooks, TheUsernameIsStoredWithTheMarkOfItsKindAndReadWithout) {
    struct {
        int type;
        const char *given, *kept, *shown;
    } cases[] = {
        {2, "u", "u$btls", "u"},
        {2, "v$btls", "v$btls", "v"},
        {2, "a$b", "a$b$btls", "a$b"},
        {2, "c$btlsx", "c$btlsx$btls", "c$btlsx"},
        {1, "dev", "DVCP-dev", "dev"},
        {1, "DVCP-box", "DVCP-box", "box"},
        {1, "xDVCP-", "DVCP-xDVCP-", "xDVCP-"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.given);
        const std::string name = "c" + std::to_string(++n);
        ASSERT_EQ(add(client(c.type, name, username(c.given))), 0) << messages();
        EXPECT_EQ(stored(item(name) + "/username"), c.kept);
        EXPECT_EQ(value_in(read(kList), "/ssl-client-list/ssl-client[name='" + name + "']/username"), c.shown);
        EXPECT_EQ(value_in(read(item(name).c_str()), "/ssl-client/username"), c.shown);
        // A field read answers the stored text.
        EXPECT_EQ(read((item(name) + "/username").c_str()), "<username>" + escaped(c.kept) + "</username>");
    }
    // Written again with the mark it already has, the name stays as it is.
    ASSERT_EQ(mgmtapi_update(0, item("c1").c_str(), client(2, "c1", username("u$btls")).c_str()), 0) << messages();
    EXPECT_EQ(stored(item("c1") + "/username"), "u$btls");
}

TEST_F(SslClientHooks, AManagedClientNeedsAUsernameABranchOfficeOneDoesNot) {
    EXPECT_REFUSED_WITHOUT_TRACE(add(client(1, "managed")));
    EXPECT_NE(messages().find("needs a username"), std::string::npos);
    ASSERT_EQ(add(client(2, "branch")), 0) << messages();
    EXPECT_EQ(count(item("branch") + "/username"), 0);
    EXPECT_EQ(interfaces("branch"), 1);
}

TEST_F(SslClientHooks, AMarkedNameBeyondTheSchemaLimitIsRefusedNotCut) {
    EXPECT_REFUSED_WITHOUT_TRACE(add(client(2, "long", username(std::string(45, 'n')))));
    ASSERT_EQ(add(client(2, "fits", username(std::string(42, 'n')))), 0) << messages();
    EXPECT_EQ(stored(item("fits") + "/username"), std::string(42, 'n') + "$btls");
}

TEST_F(SslClientHooks, ABranchOfficeClientKeepsItsInterfaceAndPolicyMembershipUntilDeleted) {
    ASSERT_EQ(add(client(2, "b1", username("u"))), 0) << messages();
    ASSERT_EQ(add(client(2, "b2", username("w"))), 0) << messages();
    ASSERT_EQ(add(client(2, "quiet", "<allow-all-traffic>0</allow-all-traffic>")), 0) << messages();
    ASSERT_EQ(add(client(1, "managed", username("dev"))), 0) << messages();
    EXPECT_EQ(interfaces("b1"), 1);
    EXPECT_EQ(interfaces("quiet"), 1);
    EXPECT_EQ(count("/profile/interface-list/interface[name='managed']"), 0);
    EXPECT_EQ(allow_policies(), 2);
    EXPECT_EQ(memberships("b2"), 2);
    EXPECT_EQ(memberships("quiet"), 0);

    // An update leaves the policies and joins them again unless it stops the traffic.
    ASSERT_EQ(mgmtapi_update(0, item("b2").c_str(), client(2, "b2", username("w")).c_str()), 0) << messages();
    EXPECT_EQ(memberships("b2"), 2);
    ASSERT_EQ(mgmtapi_update(0, item("b2").c_str(),
                             client(2, "b2", username("w") + "<allow-all-traffic>0</allow-all-traffic>").c_str()),
              0)
        << messages();
    EXPECT_EQ(memberships("b2"), 0);
    EXPECT_EQ(memberships("b1"), 2);

    ASSERT_EQ(mgmtapi_delete(0, item("managed").c_str()), 0) << messages();
    EXPECT_EQ(count(item("managed")), 0);
    EXPECT_EQ(interfaces("b1"), 1);
    EXPECT_EQ(allow_policies(), 2);

    ASSERT_EQ(mgmtapi_delete(0, item("b1").c_str()), 0) << messages();
    EXPECT_EQ(count(item("b1")), 0);
    EXPECT_EQ(count("/profile/interface-list/interface[name='b1']"), 0);
    EXPECT_EQ(memberships("b1"), 0);
    EXPECT_EQ(allow_policies(), 0) << "the policies go with their last member";
    EXPECT_EQ(interfaces("b2"), 1);

    // Deleting every client at once releases each of them.
    ASSERT_EQ(mgmtapi_delete(0, (std::string(kList) + "/ssl-client").c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface"), 0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, item("none").c_str()));
    EXPECT_NE(messages().find("No ssl-client to delete"), std::string::npos);
}

TEST_F(SslClientHooks, AnUpdateReleasesTheBranchOfficeClientsItDoesNotKeep) {
    ASSERT_EQ(add(client(2, "b1", username("u"))), 0) << messages();
    ASSERT_EQ(add(client(2, "b2", username("w"))), 0) << messages();
    // A rename moves the interface entry and the membership to the new name.
    ASSERT_EQ(mgmtapi_update(0, item("b1").c_str(), client(2, "b9", username("u")).c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface[name='b1']"), 0);
    EXPECT_EQ(memberships("b1"), 0);
    EXPECT_EQ(interfaces("b9"), 1);
    EXPECT_EQ(memberships("b9"), 2);
    // A list that drops b2 and makes b9 a managed client releases both.
    const std::string list = "<ssl-client-list>" + client(1, "b9", username("u")) + "</ssl-client-list>";
    ASSERT_EQ(mgmtapi_update(0, kList, list.c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/interface-list/interface"), 0);
    EXPECT_EQ(allow_policies(), 0);
    EXPECT_EQ(stored(item("b9") + "/username"), "DVCP-u");
}

TEST_F(SslClientHooks, AFailedPolicyWriteTakesBackTheWholeAdd) {
    refuse_writes_into("abs-policy-list");
    EXPECT_REFUSED_WITHOUT_TRACE(add(client(2, "b1", username("u"))));
    EXPECT_EQ(count("/profile/interface-list/interface"), 0);
    EXPECT_NE(messages().find("allow policies"), std::string::npos);
}

TEST_F(SslClientHooks, AFailedInterfaceDeleteKeepsTheClientAndItsPolicies) {
    ASSERT_EQ(add(client(2, "b1", username("u"))), 0) << messages();
    refuse_writes_into("interface-list");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, item("b1").c_str()));
    EXPECT_NE(messages().find("Failed to remove interface."), std::string::npos);
    EXPECT_EQ(memberships("b1"), 2);
}

TEST_F(SslClientHooks, ThePasswordIsStoredEncipheredOnEveryRoadAndReadInClear) {
    ASSERT_EQ(add(client(1, "m", username("dev") + password("p-add"))), 0) << messages();
    EXPECT_EQ(stored(item("m") + "/password"), enciphered("p-add"));
    EXPECT_EQ(value_in(read(item("m").c_str()), "/ssl-client/password"), "p-add");
    EXPECT_EQ(value_in(read(kList), "/ssl-client-list/ssl-client/password"), "p-add");

    ASSERT_EQ(mgmtapi_update(0, item("m").c_str(), client(1, "m", username("dev") + password("p-item")).c_str()), 0)
        << messages();
    EXPECT_EQ(stored(item("m") + "/password"), enciphered("p-item"));

    // A whole list written at its place: marks, cipher and the type-2 upkeep for each client.
    const std::string list = "<ssl-client-list>" + client(1, "m", username("dev") + password("p-list")) +
                             client(2, "b", username("u") + password("p-b")) + "</ssl-client-list>";
    ASSERT_EQ(mgmtapi_update(0, kList, list.c_str()), 0) << messages();
    EXPECT_EQ(stored(item("m") + "/password"), enciphered("p-list"));
    EXPECT_EQ(stored(item("m") + "/username"), "DVCP-dev");
    EXPECT_EQ(stored(item("b") + "/password"), enciphered("p-b"));
    EXPECT_EQ(stored(item("b") + "/username"), "u$btls");
    EXPECT_EQ(interfaces("b"), 1);
    EXPECT_EQ(memberships("b"), 2);
    // The same list written again keeps one interface entry and one membership per policy.
    ASSERT_EQ(mgmtapi_update(0, kList, list.c_str()), 0) << messages();
    EXPECT_EQ(interfaces("b"), 1);
    EXPECT_EQ(memberships("b"), 2);

    // Several clients are answered as clients, each in clear.
    const std::string both = "<r>" + read((std::string(kList) + "/ssl-client").c_str()) + "</r>";
    EXPECT_EQ(value_in(both, "count(/r/ssl-client)"), "2");
    EXPECT_EQ(value_in(both, "/r/ssl-client[name='b']/password"), "p-b");
    EXPECT_EQ(value_in(both, "/r/ssl-client[name='b']/username"), "u");
    // A field is answered as stored.
    EXPECT_EQ(read((item("b") + "/password").c_str()), "<password>" + enciphered("p-b") + "</password>");
    // A read of the whole configuration answers the section as its own read does.
    EXPECT_EQ(value_in(read("/profile"), "//ssl-client[name='b']/password"), "p-b");
    EXPECT_EQ(value_in(read("/profile"), "//ssl-client[name='m']/username"), "dev");
    // A single field cannot be written past the cipher.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, (item("b") + "/password").c_str(), "<password>clear</password>"));

    // The client configuration carries credentials: it is a secret like the password.
    ASSERT_EQ(mgmtapi_update(0, item("m").c_str(),
                             client(1, "m", username("dev") + "<ovpn-content>key-data</ovpn-content>").c_str()),
              0)
        << messages();
    EXPECT_EQ(stored(item("m") + "/ovpn-content"), enciphered("key-data"));
    EXPECT_EQ(value_in(read(item("m").c_str()), "/ssl-client/ovpn-content"), "key-data");
}

TEST_F(SslClientHooks, AListAddedAtTheProfileIsPreparedLikeItsClients) {
    open_network("");
    const std::string list = "<ssl-client-list>" + client(2, "b", username("u") + password("p-b")) + "</ssl-client-list>";
    ASSERT_EQ(mgmtapi_add(0, "/profile", list.c_str(), -1), 0) << messages();
    EXPECT_EQ(count(kList), 1);
    EXPECT_EQ(stored(item("b") + "/password"), enciphered("p-b"));
    EXPECT_EQ(stored(item("b") + "/username"), "u$btls");
    EXPECT_EQ(interfaces("b"), 1);
    EXPECT_EQ(memberships("b"), 2);
}

TEST_F(SslClientHooks, AClientAddedWithoutItsListCreatesIt) {
    open_network("", "", kManagementClient);
    ASSERT_EQ(mgmtapi_update_add(0, item("m").c_str(), client(1, "m", username("dev")).c_str()), 0) << messages();
    EXPECT_EQ(count(kList), 1);
    EXPECT_EQ(stored(item("m") + "/username"), "DVCP-dev");
}

TEST_F(SslClientHooks, ASecretTheCipherRefusesFailsTheWriteAndIsNeverShown) {
    EXPECT_REFUSED_WITHOUT_TRACE(add(client(2, "b", username("u") + password("refused-secret"))));
    EXPECT_EQ(messages().find("refused-secret"), std::string::npos);
    EXPECT_EQ(count("/profile/interface-list/interface"), 0);

    // A stored form the cipher cannot read fails the read, without the stored form in a message.
    open_network("", "<ssl-client-list>" + client(1, "m", username("DVCP-dev") + password("+plain")) + "</ssl-client-list>",
                 kManagementClient);
    EXPECT_EQ(read(item("m").c_str()), "<null>");
    EXPECT_EQ(messages().find("+plain"), std::string::npos);
}

TEST_F(SslClientHooks, SecretsStoredInClearReadAsStoredAndAreEncipheredByTheNextWrite) {
    // A configuration written before the secrets were enciphered.
    open_network("",
                 "<ssl-client-list>" + client(1, "old", username("DVCP-dev") + password("pw")) +
                     client(2, "cfg", "<ovpn-content>remote x</ovpn-content>") + "</ssl-client-list>",
                 kManagementClient);
    const std::string list = read(kList);
    EXPECT_EQ(value_in(list, "/ssl-client-list/ssl-client[name='old']/password"), "pw") << messages();
    EXPECT_EQ(value_in(list, "/ssl-client-list/ssl-client[name='cfg']/ovpn-content"), "remote x");
    ASSERT_EQ(mgmtapi_update(0, kList, list.c_str()), 0) << messages();
    EXPECT_EQ(stored(item("old") + "/password"), enciphered("pw"));
    EXPECT_EQ(stored(item("cfg") + "/ovpn-content"), enciphered("remote x"));
    EXPECT_EQ(value_in(read(kList), "/ssl-client-list/ssl-client[name='old']/password"), "pw");
}

TEST_F(SslClientHooks, ADirectWriteStoresTheSecretEnciphered) {
    ASSERT_EQ(mgmtapi_add_direct(0, kList, client(1, "m", username("DVCP-dev") + password("plain")).c_str(), -1), 0)
        << messages();
    EXPECT_EQ(stored(item("m") + "/password"), enciphered("plain"));
    EXPECT_EQ(value_in(read(item("m").c_str()), "/ssl-client/password"), "plain");
}

}  // namespace
