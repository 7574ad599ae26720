// SSL client connections: the management client for a managed one, the
// server and credentials (or a whole configuration) for one set by hand,
// keep-alive times, servers no other client uses and a hash for a non-GCM
// cipher.
#include <string>
#include <vector>

#include "abs_validator_fixture.h"

namespace {

const char *const kList = "/profile/ssl-client-list";

// The defaults alone make a sound, enabled client of type 2, so a test changes just the fields it
// is about. Type 1 is the managed kind.
struct client_spec {
    std::string name = "branch";
    int type = 2;
    int enabled = 1;
    // Holds the complete element, not the bare address, so a test can switch between server-ip,
    // server-name and an empty server-name.
    std::string server = "<server-ip>203.0.113.5</server-ip>";
    std::string backups;  // <server> items
    std::string username = "fw1", password = "psk-value";
    std::string extra;  // further elements in schema order after the password
    std::string tail;   // elements after the cipher (keep-alive times, ovpn-content)
};

// Pieces are joined in a fixed order and taken over unescaped, so extra and tail must already be
// well-formed and in their proper place. Empty backups, username or password leave their element
// out entirely.
std::string client(const client_spec &c) {
    std::string out = "<ssl-client>" + el("type", std::to_string(c.type)) + el("name", c.name) + c.server;
    if (!c.backups.empty()) out += "<backup-server-list>" + c.backups + "</backup-server-list>";
    out += "<port>443</port>" + el("enabled", std::to_string(c.enabled));
    if (!c.username.empty()) out += el("username", c.username);
    if (!c.password.empty()) out += el("password", c.password);
    return out + c.extra + c.tail + "</ssl-client>";
}

std::string dvcp(int enabled) {
    return "<dvcp-client>" + el("enabled", std::to_string(enabled)) +
           "<client-id>fw</client-id><server-port>4110</server-port><primary-server>"
           "<ip>10.0.0.5</ip><password>pw</password></primary-server><lease-interval>60</lease-interval>"
           "<debug>0</debug><ca-cert/></dvcp-client>";
}

// Returned by value, so a test can turn its copy into a variant. It occupies one main address and
// one backup name, giving other clients something to collide with in either role.
client_spec stored_peer() {
    client_spec c;
    c.name = "peer";
    c.server = "<server-ip>198.51.100.7</server-ip>";
    c.backups = "<server><name>vpn.example.net</name></server>";
    return c;
}

}  // namespace

class SslClientValidatorTest : public AbsValidatorTest {
protected:
    // The management client is switched off unless a test asks for it; only managed clients depend
    // on it here.
    void open_clients(const std::string &clients, int management = 0) {
        open_network("", "<ssl-client-list>" + clients + "</ssl-client-list>", dvcp(management));
    }
    struct row {
        const char *what;
        client_spec spec;
        // Compared with error_codes as a whole and in order, so an additional message or a changed
        // order fails the row as well.
        std::vector<int> codes;  // empty: accepted
        const char *text;
    };
    void adds(const std::vector<row> &rows) {
        for (const row &r : rows) {
            SCOPED_TRACE(r.what);
            mgmtapi_free_errs(0);
            const std::string fragment = client(r.spec);
            if (r.codes.empty()) {
                EXPECT_EQ(mgmtapi_add(0, kList, fragment.c_str(), -1), 0) << messages();
                // Takes the accepted client out again. Most rows keep the name "branch" and the
                // same server, so a client left behind would collide with the next row.
                mgmtapi_delete(0, kit_path(r.spec.name).c_str());
                continue;
            }
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, fragment.c_str(), -1));
            EXPECT_EQ(error_codes(0), r.codes) << messages();
            if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
            // Looks for the default password of client_spec in all messages of a refusal; the two
            // literals must stay equal for this to check anything.
            EXPECT_EQ(messages().find("psk-value"), std::string::npos);
        }
    }
    // The name is placed between single quotes as it is, so it must not contain one.
    static std::string kit_path(const std::string &name) {
        return "/profile/ssl-client-list/ssl-client[name='" + name + "']";
    }
};

TEST_F(SslClientValidatorTest, ClientsNeedCredentialsSoundKeepAliveTimesAndAHashForNonGcmCiphers) {
    open_clients(client(stored_peer()));
    // Starts from the sound defaults, lets the caller alter them and returns the result, so each
    // row shows only its difference.
    auto with = [](auto change) {
        client_spec c;
        change(c);
        return c;
    };
    // The sizes in the missing-password text are string lengths: 11 for the server address, 3 for
    // "fw1" and 0 for the password. With an interval of 10 the timeout must reach 2 x 10 = 20, so
    // 15 is refused and 20 accepted. Cipher 7 passes without a hash, cipher 5 does not.
    adds({
        {"a sound client", client_spec{}, {}, nullptr},
        {"a disabled client with nothing filled in",
         with([](client_spec &c) { c.enabled = 0, c.server = "<server-name></server-name>", c.username = c.password = ""; }),
         {}, nullptr},
        {"only a configuration text",
         with([](client_spec &c) {
             // The client stays enabled with type 2, so the configuration text alone makes up for
             // the missing server and credentials. The same fields without it are refused with 135
             // further down.
             c.server = "<server-name></server-name>", c.username = c.password = "";
             c.tail = "<ovpn-content>remote 203.0.113.5</ovpn-content>";
         }),
         {}, nullptr},
        {"the password missing", with([](client_spec &c) { c.password = ""; }), {1, 135},
         "server(sz=11), device name(sz=3) or psk(sz=0) cannot be empty!"},
        {"nothing and no configuration text",
         with([](client_spec &c) { c.server = "<server-name></server-name>", c.username = c.password = ""; }), {1, 135},
         nullptr},
        {"a timeout below twice the interval",
         with([](client_spec &c) { c.tail = "<keepalive-interval>10</keepalive-interval><keepalive-timeout>15</keepalive-timeout>"; }),
         {8, 310}, "`Keep-alive Timeout` must be at least twice the `Keep-alive Interval`"},
        {"a timeout of twice the interval",
         with([](client_spec &c) { c.tail = "<keepalive-interval>10</keepalive-interval><keepalive-timeout>20</keepalive-timeout>"; }),
         {}, nullptr},
        {"an interval of 0 is not weighed",
         with([](client_spec &c) { c.tail = "<keepalive-interval>0</keepalive-interval><keepalive-timeout>1</keepalive-timeout>"; }),
         {}, nullptr},
        {"a GCM cipher without a hash", with([](client_spec &c) { c.extra = "<cipher>7</cipher>"; }), {}, nullptr},
        {"another cipher without a hash", with([](client_spec &c) { c.extra = "<cipher>5</cipher>"; }), {8, 64},
         "Missing authentication (hash) method for non-GCM encryption."},
        {"another cipher with a hash", with([](client_spec &c) { c.extra = "<hash>2</hash><cipher>5</cipher>"; }), {},
         nullptr},
    });
}

TEST_F(SslClientValidatorTest, AManagedClientNeedsTheManagementClient) {
    client_spec managed;
    managed.type = 1;
    // Repeats the peer's main address on purpose: the accepted row at the end of this test shows
    // that a managed client may share it.
    managed.server = stored_peer().server;  // never compared with the others
    open_clients(client(stored_peer()), 0);
    // The management client's read records its own miss first.
    adds({{"management client off", managed, {1, 1, 396},
           "You cannot enable managed ssl-client, since the managed client is disabled."}});
    // Closes the first profile before opening one that differs only in the management client being
    // on, so the two results can be put down to that switch.
    mgmtapi_close(0);
    open_clients(client(stored_peer()), 1);
    adds({{"management client on", managed, {}, nullptr}});
}

TEST_F(SslClientValidatorTest, NoServerIsGivenTwiceByAClientOrByTwoClients) {
    client_spec managed_peer = stored_peer();
    // The copy keeps the peer's backup name but gets a main address of its own. The last row can
    // therefore reuse that address without touching the peer, and passes because managed clients
    // are left out of the comparison.
    managed_peer.name = "managed", managed_peer.type = 1, managed_peer.server = "<server-ip>192.0.2.1</server-ip>";
    open_clients(client(stored_peer()) + client(managed_peer), 1);
    auto with = [](auto change) {
        client_spec c;
        change(c);
        return c;
    };
    // Collisions are tried within one client and across two, in both roles: main against main,
    // backup against backup, and main against backup each way. Addresses and names are compared
    // separately, so the same text given once as each is accepted.
    adds({
        {"a backup equal to the main server",
         with([](client_spec &c) { c.backups = "<server><ip>203.0.113.5</ip></server>"; }), {8, 561, 8, 561},
         "server IP address validation failed"},
        {"two equal backups", with([](client_spec &c) {
             // An address stands between the two equal names, so the check has to look beyond
             // neighbouring entries.
             c.backups = "<server><name>b.example</name></server><server><ip>192.0.2.9</ip></server>"
                         "<server><name>b.example</name></server>";
         }),
         {8, 561, 8, 561}, "Duplicated address."},
        {"the same text as an address and as a name",
         with([](client_spec &c) { c.backups = "<server><name>203.0.113.5</name></server>"; }), {}, nullptr},
        {"the main server of another client", with([](client_spec &c) { c.server = "<server-ip>198.51.100.7</server-ip>"; }),
         {8, 561, 8, 561}, nullptr},
        {"a backup that is another client's backup",
         with([](client_spec &c) { c.backups = "<server><name>vpn.example.net</name></server>"; }), {8, 561, 8, 561}, nullptr},
        {"a backup that is another client's main server",
         with([](client_spec &c) { c.backups = "<server><ip>198.51.100.7</ip></server>"; }), {8, 561, 8, 561}, nullptr},
        {"the main server that is another client's backup",
         with([](client_spec &c) { c.server = "<server-name>vpn.example.net</server-name>"; }), {8, 561, 8, 561}, nullptr},
        {"the server of a managed client", with([](client_spec &c) { c.server = "<server-ip>192.0.2.1</server-ip>"; }), {},
         nullptr},
    });
    // A client updated in place is not compared with its stored self.
    mgmtapi_free_errs(0);
    // Name, main server and backup all equal the stored ones, so comparing the client with its own
    // stored copy would refuse this update.
    client_spec self = stored_peer();
    self.tail = "<keepalive-timeout>90</keepalive-timeout>";
    EXPECT_EQ(mgmtapi_update(0, kit_path("peer").c_str(), client(self).c_str()), 0) << messages();
}

TEST_F(SslClientValidatorTest, DeletesAreAcceptedAndAnOverlongSecretIsNeverShown) {
    open_clients(client(stored_peer()));
    // With the peer gone the list is empty, so no server clash can cause the refusal that follows.
    EXPECT_EQ(mgmtapi_delete(0, kit_path("peer").c_str()), 0) << messages();
    client_spec c;
    c.password = std::string(200, 'k');
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList, client(c).c_str(), -1));
    // Ten characters out of 200 are enough to search for, which also catches a message that shows
    // a shortened piece of the secret.
    EXPECT_EQ(messages().find("kkkkkkkkkk"), std::string::npos);
}

// A whole list replaces the stored clients: its clients are judged against
// each other, not against the clients it replaces.
TEST_F(SslClientValidatorTest, AWholeListIsJudgedClientByClient) {
    open_clients(client(stored_peer()));
    client_spec a, b;
    b.name = "second", b.server = "<server-ip>198.51.100.7</server-ip>";  // the stored peer's, which goes
    auto list = [](const std::vector<client_spec> &clients) {
        std::string out = "<ssl-client-list>";
        for (const client_spec &c : clients) out += client(c);
        return out + "</ssl-client-list>";
    };
    // Accepted although b takes over the peer's address, since the peer disappears with the same
    // update.
    EXPECT_EQ(mgmtapi_update(0, kList, list({a, b}).c_str()), 0) << messages();
    // Differs from a only in its name, so the two share a server inside one list and the whole
    // update is refused.
    client_spec same = a;
    same.name = "third";
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kList, list({a, b, same}).c_str()));
    EXPECT_EQ(error_codes(0), (std::vector<int>{8, 561, 8, 561})) << messages();
    // One faulty client is enough to refuse the list. Its names and servers repeat those stored by
    // the accepted update, and that does not count against it: the missing hash is the only thing
    // reported.
    client_spec no_hash = b;
    no_hash.extra = "<cipher>5</cipher>";
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kList, list({a, no_hash}).c_str()));
    EXPECT_EQ(error_codes(0), (std::vector<int>{8, 64})) << messages();
}
