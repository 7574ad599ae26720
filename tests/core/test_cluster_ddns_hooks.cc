// The cluster and dynamic DNS section hooks through the C interface, on the
// project's schemas, with the test cipher (stored form visibly not the secret).
#include <optional>
#include <string>
#include <vector>

#include "abs_fixture.h"
#include "cipher_fixture.h"
#include "compact_markup.h"
#include "markup_helpers.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

const char *const kCluster = "/profile/system-parameters/cluster";
const char *const kServices = "/profile/system-parameters/ddns-service-list";
// Without a predicate this path matches each stored service. Tests append [name='home'] to pick
// one, or a child path to reach a part of it.
const std::string kService = std::string(kServices) + "/ddns-service";


// Interfaces: the item's own elements with `extra` (an external block).
std::string physical(const std::string &name, int number, const std::string &extra = "") {
    // The number serves twice, as if-num and in the device name: 3 gives eth3. The cluster tests
    // find interfaces by this number, so it must differ between the interfaces of one
    // configuration.
    return "<interface>" + el("name", name) + "<if-item-list><item><item-type>1</item-type><physical-if>" +
           el("if-num", std::to_string(number)) + el("if-dev-name", "eth" + std::to_string(number)) +
           "<if-property>1</if-property><ip>0.0.0.0</ip><netmask>255.255.255.255</netmask><mtu>1500</mtu>"
           "<auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex>"
           // As the interface update stores a port that is not external.
           "<intra-inspection>0</intra-inspection>" +
           extra + "</physical-if></item></if-item-list></interface>";
}
std::string vlan(const std::string &name, const std::string &extra = "") {
    // A VLAN has no interface number of its own, only that of its member. Its external block sits
    // inside vlan-if, at the same depth as in the other two kinds.
    return "<interface>" + el("name", name) +
           "<if-item-list><item><item-type>2</item-type><vlan-if><if-dev-name>vlan10</if-dev-name><vlan-id>10</vlan-id>"
           "<member-list><member><if-num>1</if-num><if-dev-name>eth1</if-dev-name></member></member-list><ip>0.0.0.0</ip>"
           "<netmask>255.255.255.255</netmask><vif-property>1</vif-property>" +
           extra + "</vlan-if></item></if-item-list></interface>";
}
std::string aggregated(const std::string &name, const std::string &extra = "") {
    return "<interface>" + el("name", name) +
           "<if-item-list><item><item-type>9</item-type><la-if><if-num>20</if-num><if-dev-name>bond0</if-dev-name>"
           "<mode>2</mode><if-property>1</if-property><ip>0.0.0.0</ip><netmask>255.255.255.255</netmask>"
           "<mtu>1500</mtu><auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed>"
           "<full-duplex>1</full-duplex><member-list><member><if-dev-name>eth8</if-dev-name></member></member-list>" +
           extra + "</la-if></item></if-item-list></interface>";
}
// The mark starts at 0, so a 1 read later must come from a service write.
const std::string kExternal = "<external-if><external-type>1</external-type><ddns>0</ddns></external-if>";

std::string interfaces() {
    // External, Vlan10 and Bond carry the external block, one for each kind of interface. Plain
    // has none, which lets a test see what a service does to an interface with no place for the
    // mark.
    return "<interface-list>" + physical("Trusted", 3) + physical("Optional", 5) + physical("Spare", 6) +
           physical("External", 0, kExternal) + physical("Plain", 7) + vlan("Vlan10", kExternal) +
           aggregated("Bond", kExternal) + "</interface-list>";
}
std::string alias(const std::string &name) {
    // The tests give an alias the name of an interface, since that name is what links the two when
    // a cluster link moves.
    return "<alias>" + el("name", name) + "<property>0</property><alias-member-list/></alias>";
}

std::string cluster(int ha1, int ha2, const std::string &secret = "") {
    // An empty secret leaves the element out altogether instead of writing it empty, so the same
    // builder gives both a cluster without a secret and the expected text of one with it. The
    // element order is fixed because answers are compared with this text as a whole.
    return "<cluster><enabled>0</enabled><mode>0</mode>" + el("ha1-if-num", std::to_string(ha1)) +
           el("ha2-if-num", std::to_string(ha2)) + "<ha2-enabled>1</ha2-enabled><cluster-id>1</cluster-id>"
           "<ha1-dev-name>eth8</ha1-dev-name><ha2-dev-name>eth9</ha2-dev-name><mgmt-dev-name>eth7</mgmt-dev-name>" +
           (secret.empty() ? "" : el("shared-secret", secret)) + "<progressive-vmac>1</progressive-vmac><member-list/></cluster>";
}

// A service; `account` holds the account's elements after its name.
std::string service(const std::string &name, const std::string &interface, const std::string &account) {
    // The account text comes right after the user name, so a caller can supply either password
    // element, both or none.
    return "<ddns-service>" + el("name", name) + "<type>1</type><hostname>host</hostname>" + el("interface", interface) +
           "<domain>example.com</domain><update-interval>1</update-interval><account><name>user</name>" + account +
           "</account><service-info><dyndns><system>dyndns</system><options>wildcard</options></dyndns></service-info></ddns-service>";
}

// Runs each test with the test cipher in place. The helpers give two views of the same data: text
// reads what is stored, while answer goes through the hooked read and shows secrets in clear.
class ClusterDdnsHooks : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        kit::password_cipher_override(test_cipher);
    }
    void TearDown() override {
        // The cipher is replaced through a free function and not in the fixture object, so it
        // would outlast the test if it were not taken back here.
        kit::password_cipher_override(nullptr);
        AbsObjectTest::TearDown();
    }
    // An ASSERT in a helper returns from the helper only, so the test goes on after a failed start
    // and its own checks fail as well. Errors left by the start are dropped, so that later message
    // checks see just the call under test.
    void open_with(const std::string &system, const std::string &aliases = "") {
        ASSERT_EQ(start(config_with(interfaces() + "<alias-list>" + aliases + "</alias-list>", system)), 0);
        mgmtapi_free_errs(0);
    }
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
    std::string ddns_mark(const char *interface) {
        // The double slash finds the mark below physical-if, vlan-if or la-if alike, so callers
        // need not know the kind of interface.
        return text(std::string("/profile/interface-list/interface[name='") + interface + "']//external-if/ddns");
    }
    // Compacting removes layout differences, which allows a comparison with the one-line texts of
    // the builders. A read without an answer appears as "<null>".
    std::string answer(const std::string &xpath) { return compact(take(_mgmtapi_get(0, xpath.c_str()))); }
    // Joins the error texts of the handle, so that a search for a secret covers all of them and
    // not just the latest.
    std::string all_errors() {
        std::string all;
        for (const std::string &t : error_texts(0)) all += t + "\n";
        return all;
    }
};

// ---- Cluster ---------------------------------------------------------------------

TEST_F(ClusterDdnsHooks, TheSharedSecretIsStoredEncipheredAndReadInClear) {
    open_with(cluster(3, 4));
    ASSERT_EQ(mgmtapi_update(0, kCluster, cluster(3, 4, "s3cret").c_str()), 0) << messages();
    EXPECT_EQ(text(std::string(kCluster) + "/shared-secret"), enciphered("s3cret"));
    EXPECT_EQ(answer(kCluster), cluster(3, 4, "s3cret"));
    // The two reads differ in their wrapping: mgmtapi_get puts the cluster below a response
    // element, while _mgmtapi_get returns it bare. Both must decipher.
    EXPECT_EQ(value_in(take(mgmtapi_get(0, kCluster)), "/response/cluster/shared-secret"), "s3cret");
    EXPECT_NE(change_log().find(enciphered("s3cret")), std::string::npos) << "the log holds the stored form";
    // This can hold only because the stored form, which the log was just shown to contain, does
    // not include the plain text.
    EXPECT_EQ(change_log().find("s3cret"), std::string::npos) << "and never the secret";
}

TEST_F(ClusterDdnsHooks, AClusterWithoutSecretAndPartsOfAClusterAreAnsweredAsStored) {
    open_with(cluster(3, 4));
    // Without a secret there is nothing to decipher, so the texts are compared uncompacted: even
    // the layout must stay as stored.
    EXPECT_EQ(take(_mgmtapi_get(0, kCluster)), get(kCluster));
    mgmtapi_close(0);
    open_with(cluster(3, 4, enciphered("s3cret")));
    const std::string part = std::string(kCluster) + "/shared-secret";
    // Only a read of the whole cluster deciphers. Asking for the secret element itself gives the
    // stored form, and without an error.
    EXPECT_EQ(take(_mgmtapi_get(0, part.c_str())), get(part.c_str()));
    EXPECT_EQ(messages(), "");
}

TEST_F(ClusterDdnsHooks, AStoredFormThatCannotBeDecipheredIsAnsweredAsStored) {
    // The leading plus sign makes the difference: "+plain" is answered as it is but reported as an
    // error, while "plain" in the next test is answered without any message.
    open_with(cluster(3, 4, "+plain"));
    EXPECT_EQ(value_in(take(mgmtapi_get(0, kCluster)), "/response/cluster/shared-secret"), "+plain");
    EXPECT_NE(messages().find("cluster shared-secret is not encrypted!"), std::string::npos);
}

TEST_F(ClusterDdnsHooks, ASecretStoredInClearIsAnsweredAsStoredAndEncipheredAtTheNextWrite) {
    open_with(cluster(3, 4, "plain"));
    EXPECT_EQ(value_in(take(mgmtapi_get(0, kCluster)), "/response/cluster/shared-secret"), "plain");
    EXPECT_EQ(messages(), "");
    // Writing back the value just read moves it to the enciphered form. The direct read below
    // bypasses deciphering and shows what is now stored.
    ASSERT_EQ(mgmtapi_update(0, kCluster, cluster(3, 4, "plain").c_str()), 0) << messages();
    EXPECT_EQ(value_in(take(_mgmtapi_get_direct(0, kCluster)), "/cluster/shared-secret"), enciphered("plain"));
}

TEST_F(ClusterDdnsHooks, ACipherThatGivesNothingRefusesTheUpdate) {
    open_with(cluster(3, 4, enciphered("old")));
    // The test cipher yields nothing for this value. The update must then fail as a whole and keep
    // the old secret, instead of storing the new one in clear or dropping the element.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kCluster, cluster(3, 4, "refused-secret").c_str()));
    std::string errors = all_errors();
    EXPECT_NE(errors.find("failed to encipher the cluster shared-secret"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("refused-secret"), std::string::npos) << "no secret in a message";
}

// The hook compares the stored link numbers with the new ones. Going from 3 and 6 to 5 and 6 moves
// the first link from Trusted to Optional, so the alias Optional goes. With 5 and 7 both links
// move, but only Optional goes and Plain stays. A link coming from 8, which no interface has,
// drops nothing, although 5 does exist.
TEST_F(ClusterDdnsHooks, AMovedClusterLinkDropsTheAliasOfTheInterfaceItMovesTo) {
    // Interface numbers: 3 Trusted, 5 Optional, 6 Spare, 7 Plain.
    struct row {
        const char *what;
        int stored_ha1, stored_ha2, ha1, ha2;
        const char *dropped;  // nullptr: every alias stays
    } rows[] = {
        {"same links", 3, 6, 3, 6, nullptr},
        {"first link 3 to 5", 3, 6, 5, 6, "Optional"},
        {"second link 6 to 7", 3, 6, 3, 7, "Plain"},
        {"both move: the first decides", 3, 6, 5, 7, "Optional"},
        {"to a number no interface has", 3, 6, 9, 6, nullptr},
        {"from a number no interface has", 8, 6, 5, 6, nullptr},
    };
    const char *const names[] = {"Trusted", "Optional", "Spare", "Plain"};
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::string aliases;
        // An alias exists for each numbered interface in the table, so a row also fails if the
        // wrong one is dropped or more than one goes.
        for (const char *name : names) aliases += alias(name);
        open_with(cluster(r.stored_ha1, r.stored_ha2), aliases);
        ASSERT_EQ(mgmtapi_update(0, kCluster, cluster(r.ha1, r.ha2).c_str()), 0) << messages();
        for (const char *name : names) {
            bool dropped = r.dropped != nullptr && std::string(name) == r.dropped;
            EXPECT_EQ(count(std::string("/profile/alias-list/alias[name='") + name + "']"), dropped ? 0 : 1) << name;
        }
        // Closing here lets the next row start from its own configuration with all four aliases
        // present again.
        mgmtapi_close(0);
    }
}

TEST_F(ClusterDdnsHooks, AClusterUpdateWithoutAStoredClusterFails) {
    open_with("");
    EXPECT_EQ(mgmtapi_update(0, kCluster, cluster(3, 4, "s3cret").c_str()), -1);
    // The general lookup would report this text for a missing target. Its absence shows that the
    // refusal came earlier, from the hook.
    EXPECT_EQ(messages().find("Get node is NULL"), std::string::npos) << "the hook refuses before the target is sought";
}

// ---- Dynamic DNS ---------------------------------------------------------------------

TEST_F(ClusterDdnsHooks, AServicesPasswordIsStoredEncipheredAndReadInClear) {
    // The three rows cover each kind of interface together with each way of giving the password.
    // When both elements are present, the value of password-enc is kept and that of password is
    // discarded.
    struct row {
        const char *what, *interface, *account;
    } rows[] = {
        {"password-enc on a VLAN", "Vlan10", "<password-enc>pw1234</password-enc>"},
        {"password only on a physical interface", "External", "<password>pw1234</password>"},
        {"both, password-enc wins, on an aggregated link", "Bond",
         "<password>other</password><password-enc>pw1234</password-enc>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with("<ddns-service-list/>");
        std::string list = el("ddns-service-list", service("home", r.interface, r.account));
        ASSERT_EQ(mgmtapi_update(0, kServices, list.c_str()), 0) << messages();
        EXPECT_EQ(text(kService + "/account/password-enc"), enciphered("pw1234"));
        // The plain element must be gone after the write, or the clear password would stay in the
        // document beside its enciphered copy.
        EXPECT_EQ(count(kService + "/account/password"), 0);
        EXPECT_EQ(ddns_mark(r.interface), "1");
        // One expected text fits all three rows, because whichever element was written, the answer
        // holds password-enc with the clear password.
        std::string expected = service("home", r.interface, "<password-enc>pw1234</password-enc>");
        EXPECT_EQ(answer(kService + "[name='home']"), expected);
        EXPECT_EQ(answer(kServices), el("ddns-service-list", expected));
        // The trailing "<" ties the search to an element's text that ends in the clear password.
        EXPECT_EQ(change_log().find("pw1234<"), std::string::npos) << "the log holds the stored form only";
        mgmtapi_close(0);
    }
}

TEST_F(ClusterDdnsHooks, AStoredPlainPasswordIsAnsweredAsPasswordEnc) {
    // The plain password is put in by the start and never written through the hook. The change to
    // password-enc therefore happens in the read.
    open_with(el("ddns-service-list", service("home", "Vlan10", "<password>pw1234</password>")));
    EXPECT_EQ(answer(kService + "[name='home']"), service("home", "Vlan10", "<password-enc>pw1234</password-enc>"));
}

TEST_F(ClusterDdnsHooks, PartsOfAServiceAreAnsweredAsStored) {
    open_with(el("ddns-service-list", service("home", "Vlan10", "<password-enc>" + enciphered("pw1234") + "</password-enc>")));
    // The parts are an unrelated element, the password itself and a bare text node. Each must
    // equal the stored text and add no message, so deciphering is limited to whole services and
    // the list.
    for (const std::string part : {"/update-interval", "/account/password-enc", "/name/text()"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(take(_mgmtapi_get(0, (kService + part).c_str())), get((kService + part).c_str()));
    }
    EXPECT_EQ(messages(), "");
}

TEST_F(ClusterDdnsHooks, AStoredServiceWithoutPasswordHasNoAnswer) {
    // The account has neither password element. The read then fails instead of answering without a
    // password, both for the service and for the list that holds it; the two messages differ only
    // in "password" and "passwords".
    open_with(el("ddns-service-list", service("home", "Vlan10", "")));
    EXPECT_EQ(answer(kService + "[name='home']"), "<null>");
    EXPECT_NE(messages().find("Failed to get password from config file."), std::string::npos);
    EXPECT_EQ(answer(kServices), "<null>");
    EXPECT_NE(messages().find("Failed to get passwords from config file."), std::string::npos);
}

TEST_F(ClusterDdnsHooks, AddingAndDeletingAServiceMarksAndUnmarksItsInterface) {
    open_with("<ddns-service-list/>");
    std::string one = service("home", "Vlan10", "<password-enc>pw1234</password-enc>");
    ASSERT_EQ(mgmtapi_add(0, kServices, one.c_str(), -1), 0) << messages();
    EXPECT_EQ(ddns_mark("Vlan10"), "1");
    EXPECT_EQ(text(kService + "/account/password-enc"), enciphered("pw1234"));
    // The delete names one service by its predicate. The hook has to learn the interface from that
    // service while it is still stored, since the path does not mention it.
    ASSERT_EQ(mgmtapi_delete(0, (kService + "[name='home']").c_str()), 0) << messages();
    EXPECT_EQ(ddns_mark("Vlan10"), "0");
    EXPECT_EQ(count(kService), 0);
}

TEST_F(ClusterDdnsHooks, AnInterfaceWithoutExternalBlockIsWrittenUnchanged) {
    open_with("<ddns-service-list/>");
    std::string before = get("/profile/interface-list/interface[name='Plain']");
    std::string one = service("home", "Plain", "<password-enc>pw1234</password-enc>");
    ASSERT_EQ(mgmtapi_add(0, kServices, one.c_str(), -1), 0) << messages();
    // The service is accepted although there is no mark to set, and no external block may be
    // created for it. Both texts are compacted because writing the interface back may change its
    // layout.
    EXPECT_EQ(compact(get("/profile/interface-list/interface[name='Plain']")), compact(before));
}

// The second row matters most: service a is valid and its interface Vlan10 can be marked before
// service b fails on Nowhere. The mark must then read 0 again, so the interface edits have to be
// undone together with the list.
TEST_F(ClusterDdnsHooks, RefusedServiceWritesLeaveTheDocumentAsItWas) {
    struct row {
        const char *what;
        std::string list, message;
    } rows[] = {
        {"a missing interface", el("ddns-service-list", service("a", "Nowhere", "<password-enc>pw1234</password-enc>")),
         "Failed to get interface 'Nowhere'"},
        {"the second service's interface missing",
         el("ddns-service-list", service("a", "Vlan10", "<password-enc>pw1234</password-enc>") +
                                     service("b", "Nowhere", "<password-enc>pw5678</password-enc>")),
         "Failed to get interface 'Nowhere'"},
        {"a password that cannot be enciphered",
         el("ddns-service-list", service("a", "Vlan10", "<password-enc>refused-pw</password-enc>")),
         "failed to encipher the ddns password"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        open_with("<ddns-service-list/>");
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kServices, r.list.c_str()));
        EXPECT_EQ(ddns_mark("Vlan10"), "0") << "no interface stays marked";
        std::string errors = all_errors();
        EXPECT_NE(errors.find(r.message), std::string::npos) << errors;
        // All three values are searched for in each row, so a message about one service cannot
        // leak the password of the other unnoticed.
        for (const char *secret : {"pw1234", "pw5678", "refused-pw"})
            EXPECT_EQ(errors.find(secret), std::string::npos) << "no secret in a message";
        mgmtapi_close(0);
    }
}

TEST_F(ClusterDdnsHooks, OnlySingleServicesAreDeleted) {
    open_with(el("ddns-service-list", service("home", "Vlan10", "<password-enc>" + enciphered("pw1234") + "</password-enc>")));
    // Deleting the whole list at once is refused, even though it holds a single service, and the
    // service stays in place.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, kServices));
}

TEST_F(ClusterDdnsHooks, SecretsRefusedByTheSchemaStayOutOfMessages) {
    open_with(cluster(3, 4) + "<ddns-service-list/>");
    // Both values are too long for the schema, so these refusals come from validation, whose
    // messages could quote the offending text.
    const std::string long_secret(193, 'k');
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kCluster, cluster(3, 4, long_secret).c_str()));
    const std::string long_password = "pw" + std::string(70, 'q');
    std::string list = el("ddns-service-list", service("a", "Vlan10", el("password", long_password)));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kServices, list.c_str()));
    std::string errors = all_errors();
    // Without this check, an empty error list would satisfy the two searches below without proving
    // anything.
    EXPECT_FALSE(errors.empty());
    // Searching for the first 20 characters also catches a message that quotes the value in
    // shortened form.
    EXPECT_EQ(errors.find(long_secret.substr(0, 20)), std::string::npos) << errors;
    EXPECT_EQ(errors.find(long_password.substr(0, 20)), std::string::npos) << errors;
}

}  // namespace
