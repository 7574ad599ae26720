// BOVPN-over-TLS clients through the C interface: what one add spreads over
// the configuration, the read of the abstract form, updates (key, routes,
// allow switch, rename) and the delete, and refusals that leave nothing.
#include "cipher_fixture.h"
#include "mgmtapi/objects/vpn/bovpntls_client.h"
#include "policy_fixture.h"

namespace {

const char *const kList = "/profile/abs-bovpntls-client-list";

std::string route(const char *ip, const char *mask) {
    return std::string("<route><ip>") + ip + "</ip><netmask>" + mask + "</netmask><metric>5</metric></route>";
}
std::string routes(const char *tag, const std::vector<std::string> &rs) {
    std::string out = std::string("<") + tag + ">";
    for (const std::string &r : rs) out += r;
    return out + "</" + tag + ">";
}
std::string client(const std::string &name, const std::string &password, const std::string &rest = "") {
    return "<abs-bovpntls-client><name>" + name + "</name><description>branch</description><enable>1</enable>"
           "<password>" + password + "</password>" + rest + "</abs-bovpntls-client>";
}
std::string at(const std::string &name) { return std::string(kList) + "/abs-bovpntls-client[name='" + name + "']"; }

class BovpntlsClient : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        open(policy_fixture::configuration() + "<interface-list/><account-list/>", policy_fixture::auto_order_off());
    }
    int add(const std::string &xml) { return mgmtapi_add(0, kList, xml.c_str(), -1); }
    int update(const std::string &name, const std::string &xml) {
        return mgmtapi_update(0, at(name).c_str(), xml.c_str());
    }
    int remove(const std::string &name) { return mgmtapi_delete(0, at(name).c_str()); }
    std::string alias_path(const char *policy, const char *side) {
        return "/profile/alias-list/alias[name='" +
               get(("/profile/abs-policy-list/abs-policy[name='" + std::string(policy) + "']/" + side +
                    "/alias/text()").c_str()) +
               "']";
    }
    int policy_members(const std::string &alias) {
        return count(alias_path("BOVPN-Allow.in", "from-alias-list") +
                     "/alias-member-list/alias-member[alias-name='" + alias + "']") +
               count(alias_path("BOVPN-Allow.out", "to-alias-list") +
                     "/alias-member-list/alias-member[alias-name='" + alias + "']");
    }
    bool messages_hold(const std::string &secret) {
        for (const std::string &text : error_texts(0))
            if (text.find(secret) != std::string::npos) return true;
        return false;
    }
};

TEST_F(BovpntlsClient, AddSpreadsTheClientAndReadGivesItBackWithoutSecrets) {
    cipher_scope cipher;
    const std::string server = routes("remote-routes", {route("192.168.50.0", "255.255.255.0")});
    const std::string local = routes("local-routes", {route("10.0.0.0", "255.0.0.0")});
    ASSERT_EQ(add(client("br1", "sharedsecret1", local + server)), 0) << messages();

    EXPECT_EQ(count("/profile/account-list/account[id='br1$btls' and property=32 and "
                    "description='Created for BOVPN-TLS' and role-list/role='end user']"), 1);
    EXPECT_EQ(get("/profile/account-list/account[id='br1$btls']/password/text()"), enciphered("sharedsecret1"));
    EXPECT_EQ(count("/profile/auth-group-list/auth-group/auth-group-item/item[user-id='br1$btls' and "
                    "auth-domain='Kelbryn-DB']"), 1);
    std::string group = get("/profile/auth-group-list/auth-group[auth-group-item/item/user-id='br1$btls']/name/text()");
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='br1$btls' and property=16]/addr-group-member/"
                    "member[type=2 and ip-network-addr='192.168.50.0' and ip-mask='255.255.255.0']"), 1);
    const std::string alias = "/profile/alias-list/alias[name='br1' and property=2]/alias-member-list/alias-member";
    EXPECT_EQ(count(alias + "[type=1 and user='" + group + "' and address='Any' and interface='SSL-VPN']"), 1);
    EXPECT_EQ(count(alias + "[type=1 and user='Any' and address='br1$btls' and interface='SSL-VPN']"), 1);
    EXPECT_EQ(policy_members("br1"), 2);
    EXPECT_EQ(count("/profile/bovpntls-client-list/bovpntls-client[name='br1' and tunnel-id='br1$btls' and "
                    "description='branch' and enable=1]/remote-routes/route[ip='192.168.50.0']"), 1);

    const std::string one = read(at("br1").c_str());
    EXPECT_NE(one.find("<abs-bovpntls-client>"), std::string::npos) << one;
    EXPECT_NE(one.find("<ip>192.168.50.0</ip>"), std::string::npos) << one;
    EXPECT_NE(one.find("<metric>0</metric>"), std::string::npos) << one;
    for (const char *hidden : {"sharedsecret1", "tunnel-id", "$btls", "<metric>5"})
        EXPECT_EQ(one.find(hidden), std::string::npos) << hidden << " in " << one;

    ASSERT_EQ(add(client("br2", "sharedsecret2", "<allow-all-traffic>0</allow-all-traffic>")), 0) << messages();
    EXPECT_EQ(count("/profile/alias-list/alias[name='br2']/alias-member-list/alias-member"), 1);
    EXPECT_EQ(policy_members("br2"), 0);
    const std::string all = read(kList);
    EXPECT_NE(all.find("<abs-bovpntls-client-list>"), std::string::npos) << all;
    EXPECT_NE(all.find("<name>br2</name>"), std::string::npos) << all;
    EXPECT_EQ(all.find("sharedsecret"), std::string::npos) << all;
}

TEST_F(BovpntlsClient, DeleteTakesEveryObjectOfTheClient) {
    cipher_scope cipher;
    const std::string initial_routes = routes("remote-routes", {route("192.168.60.0", "255.255.255.0")});
    ASSERT_EQ(add(client("keep", "keepsecret1")), 0) << messages();
    const std::string before = saved();
    ASSERT_EQ(add(client("gone", "gonesecret1", initial_routes)), 0) << messages();
    ASSERT_EQ(remove("gone"), 0) << messages();
    for (const char *path : {"/profile/alias-list/alias[name='gone']",
                             "/profile/address-group-list/address-group[name='gone$btls']",
                             "/profile/account-list/account[id='gone$btls']",
                             "/profile/auth-group-list/auth-group[auth-group-item/item/user-id='gone$btls']",
                             "/profile/bovpntls-client-list/bovpntls-client[name='gone']"})
        EXPECT_EQ(count(path), 0) << path;
    EXPECT_EQ(saved(), before) << "the delete left something of the client";
    EXPECT_EQ(policy_members("keep"), 2);

    // A list adds each client; the list's delete takes them all.
    ASSERT_EQ(add("<abs-bovpntls-client-list>" + client("l1", "listsecret1") +
                  client("l2", "listsecret2", initial_routes) + "</abs-bovpntls-client-list>"),
              0)
        << messages();
    EXPECT_EQ(count("/profile/bovpntls-client-list/bovpntls-client"), 3);
    ASSERT_EQ(mgmtapi_delete(0, kList), 0) << messages();
    EXPECT_EQ(count("/profile/bovpntls-client-list/bovpntls-client"), 0);
    EXPECT_EQ(count("/profile/account-list/account"), 0);
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 0);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'BOVPN-Allow')]"), 0);
}

TEST_F(BovpntlsClient, ChecksRefuseNamesKeysAndOverlappingRoutes) {
    cipher_scope cipher;
    ASSERT_EQ(add(client("other", "othersecret", routes("remote-routes", {route("172.16.0.0", "255.255.0.0")}))), 0)
        << messages();
    mgmtapi_free_errs(0);
    struct row {
        std::string fragment;
        int catalogue;
    } rows[] = {
        {client(std::string(43, 'n'), "goodsecret"), 136},
        {client("nokey", ""), 137},
        {client("short", "7chars!"), 562},
        {client("long", std::string(33, 'k')), 0},  // the schema's limit refuses it first
        {client("local", "goodsecret",
                routes("local-routes", {route("10.0.0.0", "255.0.0.0"), route("10.1.0.0", "255.255.0.0")})),
         139},
        {client("server", "goodsecret", routes("remote-routes", {route("172.16.5.0", "255.255.255.0")})), 138},
    };
    for (const row &r : rows) {
        EXPECT_REFUSED_WITHOUT_TRACE(add(r.fragment));
        if (r.catalogue != 0) {
            EXPECT_TRUE(has_code(0, r.catalogue)) << r.catalogue << "\n" << messages();
        }
        EXPECT_FALSE(messages_hold("goodsecret")) << r.catalogue;
        mgmtapi_free_errs(0);
    }
    ASSERT_EQ(add(client(std::string(42, 'n'), "goodsecret")), 0) << messages();
    EXPECT_EQ(count("/profile/account-list/account[id='" + std::string(42, 'n') + "$btls']"), 1);
}

// Client routes that overlap end the checks: the server routes, which
// overlap another client's too, are not compared.
TEST_F(BovpntlsClient, OverlappingClientRoutesEndTheChecks) {
    ASSERT_EQ(add(client("other", "othersecret", routes("remote-routes", {route("172.16.0.0", "255.255.0.0")}))), 0)
        << messages();
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(
        add(client("both", "goodsecret",
                   routes("local-routes", {route("10.0.0.0", "255.0.0.0"), route("10.1.0.0", "255.255.0.0")}) +
                       routes("remote-routes", {route("172.16.5.0", "255.255.255.0")}))));
    EXPECT_TRUE(has_code(0, 139)) << messages();
    EXPECT_FALSE(has_code(0, 138)) << messages();
}

// The delete of a list that holds no client is refused, and changes nothing.
TEST_F(BovpntlsClient, TheEmptyListIsNoClientToDelete) {
    ASSERT_EQ(add(client("gone", "goodsecret")), 0) << messages();
    ASSERT_EQ(remove("gone"), 0) << messages();
    ASSERT_EQ(get("/profile/bovpntls-client-list"), "<bovpntls-client-list/>");
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kList));
}

TEST_F(BovpntlsClient, UpdateChangesKeyRoutesAndAllowSwitch) {
    cipher_scope cipher;
    const std::string server = routes("remote-routes", {route("192.168.70.0", "255.255.255.0")});
    ASSERT_EQ(add(client("br", "firstsecret", server)), 0) << messages();
    // The same stored server routes again, with another key.
    ASSERT_EQ(update("br", client("br", "secondsecret", server)), 0) << messages();
    EXPECT_EQ(get("/profile/account-list/account[id='br$btls']/password/text()"), enciphered("secondsecret"));
    // No key keeps the account's key; no server route takes the group and
    // the alias's route member; allow-all-traffic 0 leaves the policies.
    ASSERT_EQ(update("br", client("br", "", "<allow-all-traffic>0</allow-all-traffic>")), 0) << messages();
    EXPECT_EQ(get("/profile/account-list/account[id='br$btls']/password/text()"), enciphered("secondsecret"));
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='br$btls']"), 0);
    EXPECT_EQ(count("/profile/alias-list/alias[name='br']/alias-member-list/alias-member"), 1);
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[starts-with(name, 'BOVPN-Allow')]"), 0);
    // Back: routes and policies return.
    ASSERT_EQ(update("br", client("br", "", server + "")), 0) << messages();
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='br$btls']/addr-group-member/member"), 1);
    EXPECT_EQ(count("/profile/alias-list/alias[name='br']/alias-member-list/alias-member[address='br$btls']"), 1);
    EXPECT_EQ(policy_members("br"), 2);
}

TEST_F(BovpntlsClient, RenameMovesEveryObjectAndReference) {
    cipher_scope cipher;
    const std::string server = routes("remote-routes", {route("192.168.80.0", "255.255.255.0")});
    ASSERT_EQ(add(client("old", "oldsecret1", server)), 0) << messages();
    ASSERT_EQ(update("old", client("new", "", server)), 0) << messages();
    for (const char *path : {"/profile/alias-list/alias[name='old']",
                             "/profile/address-group-list/address-group[name='old$btls']",
                             "/profile/account-list/account[id='old$btls']",
                             "/profile/auth-group-list/auth-group/auth-group-item/item[user-id='old$btls']",
                             "/profile/bovpntls-client-list/bovpntls-client[name='old']"})
        EXPECT_EQ(count(path), 0) << path;
    EXPECT_EQ(policy_members("old"), 0);
    EXPECT_EQ(policy_members("new"), 2);
    EXPECT_EQ(get("/profile/account-list/account[id='new$btls']/password/text()"), enciphered("oldsecret1"));
    std::string group = get("/profile/auth-group-list/auth-group[auth-group-item/item/user-id='new$btls']/name/text()");
    EXPECT_EQ(group.rfind("new$btls", 0), 0u) << group;
    const std::string alias = "/profile/alias-list/alias[name='new']/alias-member-list/alias-member";
    EXPECT_EQ(count(alias + "[user='" + group + "' and address='Any']"), 1);
    EXPECT_EQ(count(alias + "[user='Any' and address='new$btls']"), 1);
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='new$btls']"), 1);
    EXPECT_EQ(count("/profile/bovpntls-client-list/bovpntls-client[name='new' and tunnel-id='new$btls']"), 1);
    // A rename with a key moves the account and changes its key at once.
    ASSERT_EQ(update("new", client("newer", "newersecret", server)), 0) << messages();
    EXPECT_EQ(get("/profile/account-list/account[id='newer$btls']/password/text()"), enciphered("newersecret"));
    EXPECT_EQ(count("/profile/account-list/account"), 1);
    EXPECT_EQ(policy_members("newer"), 2);
    EXPECT_EQ(count("/profile/alias-list/alias[name='newer']/alias-member-list/alias-member[address='newer$btls']"), 1);
    // The renamed client deletes cleanly.
    ASSERT_EQ(remove("newer"), 0) << messages();
    EXPECT_EQ(count("/profile/account-list/account"), 0);
    EXPECT_EQ(count("/profile/auth-group-list/auth-group"), 0);
    EXPECT_EQ(count("/profile/alias-list/alias[name='newer']"), 0);
}

TEST_F(BovpntlsClient, RefusedUpdatesLeaveNothingAndNameNoSecret) {
    cipher_scope cipher;
    ASSERT_EQ(add(client("a", "asecret11")), 0) << messages();
    ASSERT_EQ(add(client("b", "bsecret11", routes("remote-routes", {route("10.9.0.0", "255.255.0.0")}))), 0)
        << messages();
    mgmtapi_free_errs(0);
    struct row {
        std::string fragment;
        int catalogue;
    } rows[] = {
        {client("a", "short"), 562},
        {client("a", "newsecret1", routes("remote-routes", {route("10.9.1.0", "255.255.255.0")})), 138},
        {client("b", "newsecret1"), 71},  // the new name is another client's
    };
    for (const row &r : rows) {
        EXPECT_REFUSED_WITHOUT_TRACE(update("a", r.fragment));
        EXPECT_TRUE(has_code(0, r.catalogue)) << r.catalogue << "\n" << messages();
        EXPECT_FALSE(messages_hold("newsecret1")) << messages();
        mgmtapi_free_errs(0);
    }
    // A key the platform cannot encode fails the whole update.
    EXPECT_REFUSED_WITHOUT_TRACE(update("a", client("renamed", "refusedkey1")));
    EXPECT_TRUE(has_error(0, "Failed to encode pwd for bovpntls client")) << messages();
    EXPECT_FALSE(messages_hold("refusedkey1")) << messages();
    // A nested write refused half-way leaves nothing either.
    mgmtapi_free_errs(0);
    refuse_writes_into("bovpntls-client-list");
    EXPECT_REFUSED_WITHOUT_TRACE(update("a", client("renamed", "newsecret1")));
    EXPECT_TRUE(has_error(0, "Failed to update bovpntls client")) << messages();
    EXPECT_FALSE(messages_hold("newsecret1")) << messages();
    EXPECT_REFUSED_WITHOUT_TRACE(add(client("c", "csecret11")));
}

}  // namespace
