// Every public road to a section reaches its owner: a secret a hook
// enciphers is stored enciphered whatever XPath or place the caller uses,
// an abstract section is never stored as it comes, and an abstract list is
// reached only by its plain path, so that no road leaves half an object.
#include <libxml/parser.h>

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "abs_fixture.h"
#include "cipher_fixture.h"
#include "markup_helpers.h"
#include "mgmtapi/kit/handler_kit.h"
#include "stored_policy_markup.h"

namespace {

// These are the plain paths of the sections under test. Secrets are looked up through them
// whatever XPath the call itself used, so each route is judged by the same stored node.
const char *const kSystem = "/profile/system-parameters";
const char *const kCluster = "/profile/system-parameters/cluster";
const char *const kServices = "/profile/system-parameters/ddns-service-list";
const std::string kService = std::string(kServices) + "/ddns-service";
const char *const kDvcp = "/profile/system-parameters/dvcp-client";

// Stored form "+enc[...]", so that a secret stored in clear shows.
std::optional<std::string> bracket_cipher(const char *text, kit::cipher_direction direction) {
    // Deciphering accepts nothing but the bracketed form. "+enc[]" is the shortest, at 6
    // characters; "+enc[s3cret]" has 12, and taking 12 - 6 characters from position 5 gives
    // "s3cret". Other text yields nullopt instead of passing through as if it were clear.
    std::string value = text;
    if (direction == kit::ENCIPHER) return "+enc[" + value + "]";
    if (value.size() < 6 || value.rfind("+enc[", 0) != 0 || value.back() != ']') return std::nullopt;
    return value.substr(5, value.size() - 6);
}

// One interface with a single physical port. The number gives both if-num and the device name, so
// 3 yields eth3, and extra is placed last inside physical-if.
std::string physical(const std::string &name, int number, const std::string &extra = "") {
    return "<interface>" + el("name", name) + "<if-item-list><item><item-type>1</item-type><physical-if>" +
           el("if-num", std::to_string(number)) + el("if-dev-name", "eth" + std::to_string(number)) +
           "<if-property>1</if-property><ip>0.0.0.0</ip><netmask>255.255.255.255</netmask><mtu>1500</mtu>"
           "<auto-negotiation>1</auto-negotiation><link-speed>1000</link-speed><full-duplex>1</full-duplex>"
           // As the interface update stores a port that is not external.
           "<intra-inspection>0</intra-inspection>" +
           extra + "</physical-if></item></if-item-list></interface>";
}

// Numbers 3 and 4 are the ones cluster() refers to as ha1-if-num and ha2-if-num, and External is
// the interface named by service(). Changing one of these builders means changing the others.
std::string interfaces() {
    return "<interface-list>" + physical("Trusted", 3) + physical("Optional", 4) +
           physical("External", 0, "<external-if><external-type>1</external-type><ddns>0</ddns></external-if>") +
           "</interface-list><alias-list/>";
}

// An empty secret leaves the shared-secret element out altogether, which gives the routes a stored
// cluster without a secret to start from.
std::string cluster(const std::string &secret = "") {
    return "<cluster><enabled>0</enabled><mode>0</mode><ha1-if-num>3</ha1-if-num><ha2-if-num>4</ha2-if-num>"
           "<ha2-enabled>1</ha2-enabled><cluster-id>1</cluster-id>"
           "<ha1-dev-name>eth8</ha1-dev-name><ha2-dev-name>eth9</ha2-dev-name><mgmt-dev-name>eth7</mgmt-dev-name>" +
           (secret.empty() ? "" : el("shared-secret", secret)) + "<progressive-vmac>1</progressive-vmac><member-list/></cluster>";
}

// An empty password leaves out password-enc but keeps the account, the case in which the read hook
// has nothing to answer.
std::string service(const std::string &name, const std::string &password) {
    return "<ddns-service>" + el("name", name) +
           "<type>1</type><hostname>host</hostname><interface>External</interface><domain>example.com</domain>"
           "<update-interval>1</update-interval><account><name>user</name>" +
           (password.empty() ? "" : el("password-enc", password)) +
           "</account><service-info><dyndns><system>dyndns</system><options>wildcard</options></dyndns>"
           "</service-info></ddns-service>";
}

// Unlike the two builders above, this one writes the password element in every case; the secret
// sits one level down, in primary-server.
std::string dvcp(const std::string &password) {
    return "<dvcp-client><enabled>0</enabled><client-id>fw1</client-id><server-port>4112</server-port>"
           "<primary-server><ip>203.0.113.1</ip>" +
           el("password", password) + "</primary-server><backup-server-list/><lease-interval>60</lease-interval>"
                                      "<debug>0</debug><ca-cert/></dvcp-client>";
}

class Routes : public AbsObjectTest {
protected:
    // The test cipher goes in after the base fixture is ready and comes out before the base
    // fixture is torn down, so the base steps run without it.
    void SetUp() override {
        AbsObjectTest::SetUp();
        kit::password_cipher_override(bracket_cipher);
    }
    void TearDown() override {
        kit::password_cipher_override(nullptr);
        AbsObjectTest::TearDown();
    }
    // Selects the text node alone, so a secret can be compared without its surrounding tags.
    std::string text(const std::string &xpath) { return get((xpath + "/text()").c_str()); }
};

// ---- Secrets ---------------------------------------------------------------------

TEST_F(Routes, EveryRoadToAHookedSectionStoresItsSecretEnciphered) {
    // Cuts the system-parameters element out of a full configuration. The closing tag
    // "</system-parameters>" is 20 characters long, so adding 20 to its position includes it in
    // the cut.
    const std::string whole_system = [] {
        std::string s = config_with("", cluster("s3cret"));
        size_t from = s.find("<system-parameters>");
        return s.substr(from, s.find("</system-parameters>") + 20 - from);
    }();
    // Each row starts its own session from `stored`, makes one call that brings in the clear
    // secret, and names the node where the enciphered form must then be. An empty `stored` means
    // the section is absent before the call.
    struct route {
        const char *what;
        std::string stored;  // system-parameters sections before the call
        std::function<int()> call;
        std::string secret_at;
    } routes[] = {
        {"a cluster added at its parent", "", [] { return mgmtapi_add(0, kSystem, cluster("s3cret").c_str(), -1); },
         std::string(kCluster) + "/shared-secret"},
        {"an update through a self step", cluster(),
         [] { return mgmtapi_update(0, "/profile/system-parameters/./cluster", cluster("s3cret").c_str()); },
         std::string(kCluster) + "/shared-secret"},
        {"an update through a descendant step", cluster(),
         [] { return mgmtapi_update(0, "/profile//cluster", cluster("s3cret").c_str()); },
         std::string(kCluster) + "/shared-secret"},
        {"an update through a wildcard", cluster(),
         [] { return mgmtapi_update(0, "/profile/*/cluster", cluster("s3cret").c_str()); },
         std::string(kCluster) + "/shared-secret"},
        {"an update through a self axis", cluster(),
         [] { return mgmtapi_update(0, "/profile/system-parameters/*[self::cluster]", cluster("s3cret").c_str()); },
         std::string(kCluster) + "/shared-secret"},
        {"update-or-add of an absent cluster", "",
         [] { return mgmtapi_update_add(0, kCluster, cluster("s3cret").c_str()); },
         std::string(kCluster) + "/shared-secret"},
        {"update-or-add of an absent service list", "",
         [] {
             // The fragment is the whole list, because the XPath names the list and not one
             // service in it.
             return mgmtapi_update_add(0, kServices, el("ddns-service-list", service("d1", "s3cret")).c_str());
         },
         kService + "/account/password-enc"},
        {"an inserted service", el("ddns-service-list", service("d0", "+enc[other]")),
         [] { return mgmtapi_insert(0, (kService + "[name='d0']").c_str(), service("d1", "s3cret").c_str()); },
         kService + "[name='d1']/account/password-enc"},
        {"a service list added at its parent", "",
         [] { return mgmtapi_add(0, kSystem, el("ddns-service-list", service("d1", "s3cret")).c_str(), -1); },
         kService + "/account/password-enc"},
        {"a dvcp client added at its parent", "", [] { return mgmtapi_add(0, kSystem, dvcp("s3cret").c_str(), -1); },
         std::string(kDvcp) + "/primary-server/password"},
        {"a whole system-parameters holding a cluster", cluster(),
         [&] {
             // No schema describes system-parameters as a whole.
             setenv("SKIP_VALIDATION", "1", 1);
             // The result is kept while the variable is unset again, so that a failing update does
             // not leave validation switched off for what runs next.
             int result = mgmtapi_update(0, kSystem, whole_system.c_str());
             unsetenv("SKIP_VALIDATION");
             return result;
         },
         std::string(kCluster) + "/shared-secret"},
    };
    for (const route &r : routes) {
        SCOPED_TRACE(r.what);
        // A fresh document for each route: a secret stored by one row would otherwise satisfy the
        // checks of the next.
        ASSERT_EQ(start(config_with(interfaces(), r.stored)), 0);
        // Clears what the start recorded, so that the messages printed on failure belong to the
        // route's own call.
        mgmtapi_free_errs(0);
        ASSERT_EQ(r.call(), 0) << messages();
        EXPECT_EQ(text(r.secret_at), "+enc[s3cret]");
        // The check at secret_at covers one node; this one searches the whole stored document, so
        // a clear shared secret left in a second place is found too.
        EXPECT_EQ(get("/profile").find("<shared-secret>s3cret<"), std::string::npos);
        // The change log is a second place where the secret could be kept in clear, so it is
        // searched on its own.
        EXPECT_EQ(change_log().find(">s3cret<"), std::string::npos) << "the log holds the stored form only";
        mgmtapi_close(0);
    }
}

// The records are the same before and in the written text, while the cluster gains a secret. The
// update must therefore accept the unchanged abstract list and still run the cluster's hook.
TEST_F(Routes, AWholeConfigurationRunsTheHooksAndKeepsItsAbstractRecordsAsStored) {
    const std::string records = "<abs-policy-list>" + stored::policy("P", {"web"}, {"web"}) + "</abs-policy-list>";
    open(interfaces() + records, cluster());
    setenv("SKIP_VALIDATION", "1", 1);
    const std::string whole = config_with(interfaces() + records, cluster("s3cret"));
    ASSERT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << messages();
    EXPECT_EQ(text(std::string(kCluster) + "/shared-secret"), "+enc[s3cret]");
    EXPECT_EQ(count("/profile/abs-policy-list/abs-policy[name='P']"), 1)
        << "the records of the concrete objects the configuration holds";
}

// Read whole (the hooked sections' secrets in clear) and written back whole:
// every stored byte stays, the stored forms of the secrets included.
TEST_F(Routes, AWholeConfigurationReadAndWrittenBackKeepsEveryStoredByte) {
    open(interfaces(), cluster("+enc[s3cret]"));
    setenv("SKIP_VALIDATION", "1", 1);
    // get() shows the document as stored and read() what a caller sees. Here the secret is
    // "+enc[s3cret]" in the first and "s3cret" in the second.
    const std::string before = get("/profile");
    const std::string whole = read("/profile");
    // Without this the test could pass trivially: a read that left the secret enciphered would be
    // written back unchanged and prove nothing about the hook.
    ASSERT_NE(whole.find("<shared-secret>s3cret</shared-secret>"), std::string::npos) << whole;
    ASSERT_EQ(mgmtapi_update(0, "/profile", whole.c_str()), 0) << messages();
    // A byte comparison works because bracket_cipher gives the same result for the same input:
    // "s3cret" goes back to exactly "+enc[s3cret]". A cipher with a random part would break it.
    EXPECT_EQ(get("/profile"), before);
}

// A whole configuration cannot run an abstract section's row (the root is
// replaced in one piece): one that is not the stored one is refused, named.
TEST_F(Routes, AWholeConfigurationWithChangedAbstractRecordsIsRefused) {
    const std::string records = "<abs-policy-list>" + stored::policy("P", {"web"}, {"web"}) + "</abs-policy-list>";
    open(interfaces() + records, cluster());
    setenv("SKIP_VALIDATION", "1", 1);
    const std::string before = get("/profile");
    const std::string changed = "<abs-policy-list>" + stored::policy("Q", {"web"}, {"web"}) + "</abs-policy-list>";
    // Three ways to differ from the stored records: another policy in the list, no list at all,
    // and the right list next to an abstract list that was not stored.
    for (const std::string &body : {interfaces() + changed, interfaces(), interfaces() + records + "<abs-alias-list>" +
                                                                   "<abs-alias><name>a</name></abs-alias></abs-alias-list>"}) {
        SCOPED_TRACE(body);
        // The loop looks for the same message each time, so the one from the previous body must be
        // gone first.
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile", config_with(body, cluster()).c_str()));
        EXPECT_NE(messages().find("A whole configuration keeps its abstract sections as stored"), std::string::npos)
            << messages();
        // Compared after each body, so that a refusal which had already replaced part of the
        // document is caught in the round that caused it.
        EXPECT_EQ(get("/profile"), before);
    }
}

// ---- Abstract sections -------------------------------------------------------------

TEST_F(Routes, AnAbstractSectionWithoutAHandlerIsRefusedAtItsParent) {
    open(interfaces());
    const char *pptp = "<abs-pptp><enabled>1</enabled></abs-pptp>";
    setenv("SKIP_VALIDATION", "1", 1);
    // Tried both by adding at the parent and by update-or-add at the section's own path. The count
    // then looks anywhere in the document, in case the element was stored in another place.
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kSystem, pptp, -1));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update_add(0, "/profile/system-parameters/abs-pptp", pptp));
    EXPECT_EQ(count("//abs-pptp"), 0);
}

// Every abstract row of the table, given counting callbacks in a table of
// its own: a section written at its parent, whole or inside an enclosing
// fragment, or through update-or-add, reaches its row and is not stored.
std::vector<std::string> reached;
// Logs the fragment it was given and reports success without storing anything. The test compares
// the log with what it expects, so the wording and the single spaces matter.
int count_add(int, const char *xml) {
    reached.push_back(std::string("add ") + xml);
    return 0;
}
// Logs the XPath as well, since a section that is not a list must arrive under its own key even
// when the call named only its parent.
int count_update(int, const char *xpath, const char *xml) {
    reached.push_back(std::string("update ") + xpath + " " + xml);
    return 0;
}
// Answers -1 for every path, so update-or-add is told the same about each section. A list is still
// expected to arrive as adds and any other section as an update.
int never_exists(int, const char *) { return -1; }

// A section stored only through its row: its key's last step starts "abs-".
bool abstract_key(const std::string &key) { return key.compare(key.rfind('/') + 1, 4, "abs-") == 0; }

TEST_F(Routes, EveryAbstractSectionWrittenAtItsParentReachesItsRow) {
    // Copies only the keys from the real table and pairs them with the counting callbacks, so a
    // newly added abstract row is tested without being listed here.
    std::vector<abs_object_ops> rows;
    for (int i = 0; object_table_row(i)->xpath_key != nullptr; ++i)
        if (abstract_key(object_table_row(i)->xpath_key))
            rows.push_back({object_table_row(i)->xpath_key, count_add, nullptr, nullptr, count_update, never_exists});
    // Guards against a loop that tests nothing, for instance if abstract_key stopped matching the
    // keys.
    ASSERT_GE(rows.size(), 15u);
    // The null key ends the table, and the loop below stops at it too. It has to be added before
    // data() is taken, because push_back may move the rows to other memory.
    rows.push_back({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    dispatch_tables_override(rows.data(), nullptr);
    setenv("SKIP_VALIDATION", "1", 1);
    open(interfaces());
    for (size_t i = 0; rows[i].xpath_key != nullptr; ++i) {
        const std::string key = rows[i].xpath_key;
        SCOPED_TRACE(key);
        // Splits the key at its last slash: "/profile/abs-snat-list" gives the parent "/profile"
        // and the name "abs-snat-list".
        const std::string parent = key.substr(0, key.rfind('/'));
        const std::string name = key.substr(key.rfind('/') + 1);
        // A name ending in "-list" is treated as a list. The size test comes first because size()
        // - 5 would wrap around for a shorter name, and it also rules out a bare "-list".
        const bool list = name.size() > 5 && name.compare(name.size() - 5, 5, "-list") == 0;
        const std::string section = "<" + name + ">" + (list ? "<item>1</item><item>2</item>" : "<on>1</on>") + "</" +
                                    name + ">";
        // A list is taken apart: its two items arrive as two adds, in order and without the list
        // element. Any other section arrives whole, as one update.
        const std::vector<std::string> expected =
            list ? std::vector<std::string>{"add <item>1</item>", "add <item>2</item>"}
                 : std::vector<std::string>{"update " + key + " " + section};

        // Emptied before each call, since the comparison is with the complete log and not only its
        // last entries.
        reached.clear();
        ASSERT_EQ(mgmtapi_add(0, parent.c_str(), section.c_str(), -1), 0) << messages();
        EXPECT_EQ(reached, expected) << "at its parent";
        reached.clear();
        ASSERT_EQ(mgmtapi_update_add(0, key.c_str(), section.c_str()), 0) << messages();
        EXPECT_EQ(reached, expected) << "through update-or-add";
        if (parent == kSystem) {
            reached.clear();
            // The <x/> element is ordinary content that has to be stored, and it also marks the
            // new system-parameters element, so that the predicate [x] finds this one and not the
            // one the configuration already has.
            const std::string enclosing = "<system-parameters><x/>" + section + "</system-parameters>";
            ASSERT_EQ(mgmtapi_add(0, "/profile", enclosing.c_str(), -1), 0) << messages();
            EXPECT_EQ(reached, expected) << "inside an enclosing section";
            EXPECT_EQ(count("/profile/system-parameters[x]"), 1) << "the rest is written";
            // Takes the added element out again, so that the next row with this parent starts from
            // a single system-parameters.
            ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/system-parameters[x]"), 0);
        }
        EXPECT_EQ(count(key), 0) << "no abstract element is stored";
    }
    // A replacement of what encloses an abstract section is refused: the
    // section is replaced through its own XPath.
    const std::string enclosing = "<system-parameters><abs-pptp><on>1</on></abs-pptp></system-parameters>";
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kSystem, enclosing.c_str()));
    EXPECT_EQ(count("//abs-pptp"), 0);
}

// An abstract policy P with its entry, its two aliases and the group its
// source names.
std::string policy_p() {
    // The parts are linked by name: policy P names the aliases P.1.from and P.1.to, the entry P-00
    // uses the same two, and P.1.from points to the group P.1.from.1.pcy. Renaming one part
    // without the others breaks the set that the delete has to follow.
    return "<abs-policy-list>" + stored::policy("P", {"P.1.from"}, {"P.1.to"}) + "</abs-policy-list><policy-list>" +
           stored::entry("P-00", "P.1.from", "P.1.to") + "</policy-list><alias-list>" +
           stored::alias_of_tuple("P.1.from", "Any", "P.1.from.1.pcy") + stored::alias_of_aliases("P.1.to", {"web"}) +
           stored::alias_of_tuple("web", "Any", "Any", 0) +
           "</alias-list><address-group-list>" + stored::host_group("P.1.from.1.pcy", "10.0.0.1") +
           "</address-group-list>" + stored::policy_alarms({"P-py"}) +
           "<service-list><service><name>HTTP</name><idle-timeout>0</idle-timeout></service></service-list>";
}

TEST_F(Routes, AbstractListsAreReachedByTheirPlainPathAlone) {
    const std::string p = stored::policy("P", {"web"}, {"web"});
    // Each call returns the library's result, and the read at the end is turned into the same
    // scale: no answer counts as -1. One loop can then expect -1 from all of them.
    const struct {
        const char *what;
        std::function<int()> call;
    } refused[] = {
        {"a delete through a descendant step", [] { return mgmtapi_delete(0, "//abs-policy[name='P']"); }},
        {"a delete through a wildcard", [] { return mgmtapi_delete(0, "/profile/*/abs-policy[name='P']"); }},
        {"a union", [] { return mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='P'] | /profile/x"); }},
        {"an update through a self step",
         [&] { return mgmtapi_update(0, "/profile/./abs-policy-list/abs-policy[name='P']", p.c_str()); }},
        {"an update through a self axis",
         [&] { return mgmtapi_update(0, "/profile/abs-policy-list/*[self::abs-policy][1]", p.c_str()); }},
        {"an insert", [&] { return mgmtapi_insert(0, "/profile/abs-policy-list/abs-policy[name='P']", p.c_str()); }},
        {"a move", [] { return mgmtapi_move(0, "/profile/abs-policy-list", 1, 2); }},
        {"a read through a descendant step", [] { return _mgmtapi_get(0, "//abs-policy[name='P']") ? 0 : -1; }},
    };
    open(policy_p() + "<abs-alias-list/>");
    const std::string before = get("/profile");
    for (const auto &r : refused) {
        SCOPED_TRACE(r.what);
        // Besides the result, the message must speak of an abstract section, so that a refusal for
        // some other reason, such as an XPath that matches nothing, does not pass.
        EXPECT_EQ(r.call(), -1);
        EXPECT_NE(messages().find("abstract section"), std::string::npos) << messages();
        EXPECT_EQ(get("/profile"), before) << "nothing is left half-done";
    }
    // The plain path reaches the handler, which takes everything of P.
    ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='P']"), 0) << messages();
    for (const char *gone : {"//abs-policy[name='P']", "//policy[name='P-00']", "//alias[name='P.1.from']",
                             "//address-group[name='P.1.from.1.pcy']"})
        EXPECT_EQ(count(gone), 0) << gone;
}

// An abstract list and its item element.
struct abstract_list {
    // `list` is the absolute path and `item` a bare element name. items() joins them, for example
    // "/profile/abs-snat-list/abs-snat".
    std::string list, item;
    std::string items() const { return list + "/" + item; }
};
const abstract_list kAbstractLists[] = {
    {"/profile/abs-snat-list", "abs-snat"},
    {"/profile/abs-alias-list", "abs-alias"},
    {"/profile/abs-one-to-one-nat-list", "abs-one-to-one-nat"},
    // Stored as its records.
    {"/profile/abs-policy-list", "abs-policy"},
};

TEST_F(Routes, AReadOfAnAbstractListInAnyFormReachesItsRow) {
    // Each form is paired with a plain path that selects the same nodes. Every one of them spells
    // out the path of the list, unlike "//abs-policy[name='P']", which the test above expects to
    // be refused.
    const struct {
        const char *what;
        std::string (*form)(const abstract_list &l);
        std::string (*plain)(const abstract_list &l);  // what answers the same
    } forms[] = {
        {"a wildcard", [](const abstract_list &l) { return l.list + "/*"; }, [](const abstract_list &l) { return l.items(); }},
        {"a descendant step", [](const abstract_list &l) { return l.list + "//" + l.item; },
         [](const abstract_list &l) { return l.items(); }},
        {"a leading descendant step", [](const abstract_list &l) { return "/" + l.list + "/*"; },
         [](const abstract_list &l) { return l.items(); }},
        {"parentheses", [](const abstract_list &l) { return "(" + l.items() + ")[1]"; },
         [](const abstract_list &l) { return l.items() + "[1]"; }},
        {"a wildcard by position", [](const abstract_list &l) { return l.list + "/*[1]"; },
         [](const abstract_list &l) { return l.items() + "[1]"; }},
        {"a union within the list", [](const abstract_list &l) { return l.items() + "[1] | " + l.items(); },
         [](const abstract_list &l) { return l.items(); }},
    };
    // The sample has to hold at least one item for each of the lists above, because every answer
    // is searched for an opening item tag.
    ASSERT_EQ(start(sample_text()), 0) << messages();
    for (const abstract_list &l : kAbstractLists)
        for (const auto &f : forms) {
            const std::string xpath = f.form(l);
            SCOPED_TRACE(xpath);
            mgmtapi_free_errs(0);
            // "(…/abs-snat)[1]" is the first node of the whole result and "…/abs-snat[1]" the
            // first in its parent; with one list the two agree. In the union, "[1] | all" adds
            // nothing to the full list, since a node set holds each node once.
            const std::string answer = read(xpath.c_str()), plain = read(f.plain(l).c_str());
            // Equality alone would also hold if both reads gave nothing, so the answer must
            // contain an item as well.
            EXPECT_NE(answer.find("<" + l.item + ">"), std::string::npos) << messages();
            EXPECT_EQ(answer, plain);
            EXPECT_EQ(messages(), "");
        }
    // A key inside a literal or a predicate, or the start of a longer step
    // name, reaches no row: the stored nodes answer.
    const char *first_alias = "/profile/alias-list/alias[1]";
    // Both predicates are true for the first alias as long as no abs-alias-list element is stored
    // and no alias bears that path as its name, so both reads must give the same alias as the
    // plain path.
    for (const char *stored : {"/profile/alias-list/alias[not(/profile/abs-alias-list)][1]",
                               "/profile/alias-list/alias[name!='/profile/abs-alias-list'][1]"}) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(read(stored), read(first_alias)) << messages();
    }
    // The key "/profile/abs-alias-list" is a prefix of this path but not of its steps:
    // "abs-alias-list-x" is another element, so the read finds nothing and records no error.
    EXPECT_EQ(read("/profile/abs-alias-list-x/*"), "<null>");
    EXPECT_EQ(messages(), "");
    // Nothing answers for a list and something stored outside it at once.
    mgmtapi_free_errs(0);
    // One half of the union belongs to the list's row and the other to the stored document. The
    // read is refused as a whole, and the message repeats the XPath in full.
    EXPECT_EQ(_mgmtapi_get(0, "/profile/abs-snat-list/abs-snat | /profile/alias-list/alias[1]"), nullptr);
    EXPECT_TRUE(has_error(0, "The XPath reaches sections of several owners: "
                             "/profile/abs-snat-list/abs-snat | /profile/alias-list/alias[1]"))
        << messages();
}

TEST_F(Routes, AWriteOfAnAbstractListInAnotherFormIsRefusedNamingTheList) {
    ASSERT_EQ(start(sample_text()), 0) << messages();
    // Real items taken from the sample serve as fragments, so that a refusal is due to the form of
    // the XPath and not to a malformed body.
    const std::string rule = take(_mgmtapi_get(0, "/profile/abs-snat-list/abs-snat[name='outbound-mail']"));
    const std::string policy = take(_mgmtapi_get(0, "/profile/abs-policy-list/abs-policy[name='Allow-Web']"));
    ASSERT_FALSE(rule.empty());
    ASSERT_FALSE(policy.empty());
    const struct {
        const char *list;
        std::string xpath;
        // A reference to one of the two strings above, which have to outlive this array.
        const std::string &fragment;
    } forms[] = {
        {"/profile/abs-snat-list", "/profile/abs-snat-list/*", rule},
        {"/profile/abs-snat-list", "(/profile/abs-snat-list/abs-snat)[1]", rule},
        {"/profile/abs-snat-list", "//profile/abs-snat-list/abs-snat[name='outbound-mail']", rule},
        {"/profile/abs-snat-list", "/profile/abs-snat-list/abs-snat[1] | /profile/abs-snat-list/abs-snat[2]", rule},
        {"/profile/abs-policy-list", "/profile/abs-policy-list/*[1]", policy},
    };
    // Gives every kind of write the same signature, so that each can be combined with each XPath.
    // The delete ignores the fragment.
    const struct {
        const char *what;
        std::function<int(const char *, const char *)> write;
    } writes[] = {
        {"update", [](const char *x, const char *xml) { return mgmtapi_update(0, x, xml); }},
        {"update-or-add", [](const char *x, const char *xml) { return mgmtapi_update_add(0, x, xml); }},
        {"add", [](const char *x, const char *xml) { return mgmtapi_add(0, x, xml, -1); }},
        {"insert", [](const char *x, const char *xml) { return mgmtapi_insert(0, x, xml); }},
        {"delete", [](const char *x, const char *) { return mgmtapi_delete(0, x); }},
    };
    // Five XPaths times five writes make 25 refusals, and the messages are cleared before each, so
    // every one must name its list anew.
    for (const auto &f : forms)
        for (const auto &w : writes) {
            SCOPED_TRACE(f.xpath + ": " + w.what);
            mgmtapi_free_errs(0);
            EXPECT_REFUSED_WITHOUT_TRACE(w.write(f.xpath.c_str(), f.fragment.c_str()));
            EXPECT_TRUE(has_error(0, std::string("An abstract section is addressed by its plain path: ") + f.list))
                << messages();
        }
}

// ---- Existence of update-or-add ----------------------------------------------------

TEST_F(Routes, UpdateOrAddFindsAStoredNodeTheReadHookCannotAnswerFor) {
    // The read hook answers nothing for a service without password; the
    // service is there all the same, so it is updated, not added again.
    open(interfaces(), el("ddns-service-list", service("d1", "")));
    ASSERT_EQ(mgmtapi_update_add(0, (kService + "[name='d1']").c_str(), service("d1", "s3cret").c_str()), 0)
        << messages();
    // A second service would mean that the call took the read's silence for absence and added d1
    // again.
    EXPECT_EQ(count(kService), 1);
    EXPECT_EQ(text(kService + "[name='d1']/account/password-enc"), "+enc[s3cret]");
}

}  // namespace

// ---- The chain of requests a handler runs in ---------------------------------------

namespace {

// The defaults differ from what a callback records: a depth of -1 after the update shows that the
// callback never ran.
struct seen_chain {
    int depth = -1;
    bool in_hook = false, in_object = false;
    std::vector<std::string> rows;
};
// Globals, because the table holds plain function pointers and the callbacks have no other way to
// hand their findings to the test.
seen_chain in_update, in_read;

char *chain_object_get(int, const char *) {
    // The values follow the order of the fields: depth, in_hook, in_object, rows. The two booleans
    // would swap unnoticed by the compiler if the fields were reordered.
    in_read = {kit::request_depth(), kit::in_row("/profile/test-hooked"), kit::in_row("/profile/test-object"),
               kit::request_rows()};
    return text_dup("<test-object/>");
}
int chain_hook_update(int session, const char *, char **) {
    // Recorded before the nested read, so that it shows the state of the update by itself. The
    // read in the next statement then runs chain_object_get one level deeper, which fills in_read.
    in_update = {kit::request_depth(), kit::in_row("/profile/test-hooked"), kit::in_row("/profile/test-object"),
                 kit::request_rows()};
    // A read without an answer makes the hook fail, so the update's result of 0 also confirms that
    // the nested read reached the object row.
    return kit::get(session, std::string("/profile/test-object")) ? 0 : -1;
}

TEST_F(Routes, AHandlerKnowsTheRowsAndDepthOfItsRequest) {
    // One row with only a read and one with only an update: the callbacks involved are exactly the
    // two that record the chain.
    const abs_object_ops objects[] = {{"/profile/test-object", nullptr, chain_object_get, nullptr, nullptr, nullptr},
                                      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    const section_hook_ops hooks[] = {{"/profile/test-hooked", nullptr, nullptr, nullptr, chain_hook_update},
                                      {nullptr, nullptr, nullptr, nullptr, nullptr}};
    dispatch_tables_override(objects, hooks);
    setenv("SKIP_VALIDATION", "1", 1);
    open("<test-hooked/><test-object/>");
    // Outside a request the depth is 0. It is checked again after the update, where a level that
    // was not taken back would show.
    EXPECT_EQ(kit::request_depth(), 0);
    ASSERT_EQ(mgmtapi_update(0, "/profile/test-hooked", "<test-hooked><a/></test-hooked>"), 0) << messages();
    EXPECT_EQ(in_update.depth, 1);
    EXPECT_TRUE(in_update.in_hook);
    EXPECT_FALSE(in_update.in_object);
    // The object row is not in the chain yet, since the hook took this record before it asked for
    // the object.
    EXPECT_EQ(in_update.rows, std::vector<std::string>{"/profile/test-hooked"});
    EXPECT_EQ(in_read.depth, 2) << "the handler's read is a request inside the update";
    EXPECT_TRUE(in_read.in_hook && in_read.in_object);
    // The innermost row comes first: the object being read, then the hook that asked for it. The
    // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(in_read.rows, (std::vector<std::string>{"/profile/test-object", "/profile/test-hooked"}));
    EXPECT_EQ(kit::request_depth(), 0);
    EXPECT_FALSE(kit::in_row("/profile/test-hooked"));
}

}  // namespace

// ---- Reads of what holds hooked sections -------------------------------------------

namespace {

// The first element named `name` in `text`, written without layout, so that
// answers given at different depths compare.
std::string section_in(const std::string &text, const char *name) {
    // NOBLANKS drops whitespace-only text between elements and NONET forbids fetching anything
    // from the network. Together with the dump below, which adds no indentation, texts with
    // different layout come out alike.
    xmlDocPtr doc = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                  XML_PARSE_NOBLANKS | XML_PARSE_NONET);
    // Distinct texts for a parse failure and for a missing element, so that a failed comparison
    // tells which it was. Two absent sections still compare as equal, so the callers also check
    // the content where it matters.
    if (doc == nullptr) return "<not well-formed>";
    std::vector<xmlNodePtr> pending{xmlDocGetRootElement(doc)};
    std::string found = "<absent>";
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        // Text and comment nodes are skipped here, and so is the null root that an empty document
        // would give.
        if (node == nullptr || node->type != XML_ELEMENT_NODE) continue;
        if (std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0) {
            xmlBufferPtr buffer = xmlBufferCreate();
            xmlNodeDump(buffer, doc, node, 0, 0);
            found = reinterpret_cast<const char *>(xmlBufferContent(buffer));
            xmlBufferFree(buffer);
            // Leaves the loop with the first match; the nodes still pending belong to the document
            // and are released with it.
            break;
        }
        std::vector<xmlNodePtr> children;
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) children.push_back(child);
        // The vector is used as a stack, so the children go on in reverse and the first child is
        // taken off first. With children a, b, c the next node is a, then a's own children, and
        // only then b: document order.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
    xmlFreeDoc(doc);
    return found;
}

class AncestorReads : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        // No schema describes system-parameters or a configuration as a whole.
        setenv("SKIP_VALIDATION", "1", 1);
    }
    // Belongs to the test object, so it is built before SetUp runs and destroyed after TearDown,
    // and covers everything the test does.
    cipher_scope cipher_;
};

TEST_F(AncestorReads, AReadOfAnAncestorWrittenBackLeavesEverySectionAsStored) {
    // All three secrets are stored enciphered and differ from each other, so an answer that mixed
    // up two sections would be noticed.
    const std::string system = cluster(enciphered("s3cret")) + dvcp(enciphered("dv-pass")) +
                               el("ddns-service-list", service("d1", enciphered("dd-pass")));
    // The interface the service names is marked as its hook marks it.
    std::string marked = interfaces();
    // Replaces the 14 characters of "<ddns>0</ddns>", which only the External interface has.
    // Starting at 1 means that a hook setting the flag during the write back leaves the document
    // as it was.
    marked.replace(marked.find("<ddns>0</ddns>"), 14, "<ddns>1</ddns>");
    // read_at and written_at differ only for "//system-parameters": it is used for reading, and
    // its answer goes back through the plain path. `whole` marks the answer that also holds what
    // lies beside system-parameters.
    const struct {
        const char *read_at;
        const char *written_at;
        bool whole;
    } cases[] = {
        {"/profile", "/profile", true},
        {kSystem, kSystem, false},
        {"/profile/*[self::system-parameters]", "/profile/*[self::system-parameters]", false},
        {"//system-parameters", kSystem, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.read_at);
        // Every case gets a fresh document, and the session is closed at the end of the round, so
        // no write carries over to the next.
        open(marked + policy_p(), system);
        // The write keeps the layout of the text it is given; the content is
        // compared.
        const std::string before = section_in(saved(), "profile");
        const std::string answer = read(c.read_at);
        ASSERT_FALSE(answer.empty()) << messages();
        EXPECT_EQ(kit::get(0, c.read_at).value_or(""), answer) << "a handler reads what a caller reads";
        // Only containment is required here: the public call may put text around the answer that
        // the other reads do not have.
        EXPECT_NE(take(mgmtapi_get(0, c.read_at)).find(answer), std::string::npos);
        // Each hooked section shows what its own read shows.
        for (const auto &[name, own, secret] :
             {std::tuple<const char *, const char *, const char *>{"cluster", kCluster, "s3cret"},
              {"dvcp-client", kDvcp, "dv-pass"},
              {"ddns-service-list", kServices, "dd-pass"}}) {
            SCOPED_TRACE(name);
            // The section taken out of the ancestor's answer is compared with the answer to its
            // own path, so both ways of reading must give the same view.
            EXPECT_EQ(section_in(answer, name), section_in(read(own), name));
            // The two could agree on the enciphered form, so the clear secret is required as the
            // complete text of an element.
            EXPECT_NE(section_in(answer, name).find(">" + std::string(secret) + "<"), std::string::npos);
        }
        if (c.whole) {
            // Only the read of the whole profile holds the abstract list, which lies beside
            // system-parameters. It is compared with the stored text, not with what a read of the
            // list itself would answer.
            EXPECT_EQ(section_in(answer, "abs-policy-list"), section_in(get("/profile/abs-policy-list"), "abs-policy-list"))
                << "an abstract section answers its stored records";
        }
        // The answer carries clear secrets. Writing it back must encipher them again, which the
        // comparison with the text saved before confirms.
        ASSERT_EQ(mgmtapi_update(0, c.written_at, answer.c_str()), 0) << messages();
        EXPECT_EQ(section_in(saved(), "profile"), before);
        mgmtapi_close(0);
    }
}

// Rows of a table of their own: two hooked sections, one of them nested, and
// an abstract one, inside a parent that has no row.
int failing_reads = 0;
char *answer_get(int session, const char *xpath) {
    // Takes the stored section directly; kit::get would send the request to the rows, as the chain
    // test above shows.
    std::optional<std::string> stored = kit::get_direct(session, std::string(xpath));
    // Only the nested section fails, so a read that covers it has to give up although the other
    // hooked section could still be answered.
    if (failing_reads > 0 && std::strstr(xpath, "test-late") != nullptr) {
        kit::fail(session, "the late section cannot be read");
        return nullptr;
    }
    if (!stored) return nullptr;
    // The row's view: what it reads for its own XPath, marked.
    std::string text = *stored;
    // The mark goes in after the first '>', the end of the start tag:
    // "<test-early><x>1</x></test-early>" becomes
    // "<test-early><seen>…</seen><x>1</x></test-early>". This needs a section with content; after
    // a short "<test-early/>" the mark would land outside the element.
    text.insert(text.find('>') + 1, "<seen>" + std::string(xpath) + "</seen>");
    return text_dup(text);
}
// Its answer holds <never/>, while the expected text holds the stored <stored/>. A read of the
// parent that asked the abstract row would therefore show.
char *abstract_get(int, const char *) { return text_dup("<test-abs><never/></test-abs>"); }

TEST_F(AncestorReads, EachHookedSectionInsideAnAncestorIsAnsweredByItsRowInDocumentOrder) {
    const abs_object_ops objects[] = {{"/profile/test-parent/test-abs", nullptr, abstract_get, nullptr, nullptr, nullptr},
                                      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}};
    // Two rows with a read, one of them a level deeper, and one without: test-blind has no read
    // callback and must appear exactly as stored.
    const section_hook_ops hooks[] = {{"/profile/test-parent/test-early", nullptr, answer_get, nullptr, nullptr},
                                      {"/profile/test-parent/test-inner/test-late", nullptr, answer_get, nullptr, nullptr},
                                      {"/profile/test-parent/test-blind", nullptr, nullptr, nullptr, nullptr},
                                      {nullptr, nullptr, nullptr, nullptr, nullptr}};
    dispatch_tables_override(objects, hooks);
    open("<test-parent><a>1</a><test-early><x>1</x></test-early><test-abs><stored/></test-abs>"
         "<test-inner><test-late><y>2</y></test-late></test-inner><test-blind><z/></test-blind></test-parent>");
    const std::string stored = get("/profile/test-parent");
    // Each <seen> holds the full plain path of its section, so the rows must be called with that
    // path even when the caller used a wildcard or a union.
    const std::string expected =
        "<test-parent><a>1</a><test-early><seen>/profile/test-parent/test-early</seen><x>1</x></test-early>"
        "<test-abs><stored/></test-abs><test-inner><test-late><seen>/profile/test-parent/test-inner/test-late</seen>"
        "<y>2</y></test-late></test-inner><test-blind><z/></test-blind></test-parent>";
    for (const char *at : {"/profile", "/profile/test-parent", "/profile/*[a]", "/profile | /profile/test-parent"}) {
        SCOPED_TRACE(at);
        // The added root element keeps the text well-formed when the answer has several elements
        // side by side, as a union may give. section_in then looks at the first test-parent.
        EXPECT_EQ(section_in("<read>" + read(at) + "</read>", "test-parent"), expected);
        EXPECT_EQ(get("/profile/test-parent"), stored) << "the stored document is as it was";
    }
    // Compared with the stored text, so a read that lies beside every row must neither be marked
    // nor altered.
    EXPECT_EQ(read("/profile/test-parent/a"), get("/profile/test-parent/a")) << "a part without rows reads as stored";

    // A row that cannot answer fails the read with its reason.
    failing_reads = 1;
    mgmtapi_free_errs(0);
    for (const char *at : {"/profile", "/profile/test-parent/test-inner", "//test-inner"}) {
        SCOPED_TRACE(at);
        // Every one of these XPaths selects something that encloses test-late, so there must be no
        // answer at all instead of one with the section missing or in its stored form.
        EXPECT_EQ(_mgmtapi_get(0, at), nullptr);
        EXPECT_NE(messages().find("the late section cannot be read"), std::string::npos);
        EXPECT_EQ(get("/profile/test-parent"), stored);
    }
    // The switch is a global, so it is put back for whatever reads through answer_get afterwards.
    failing_reads = 0;
}

}  // namespace
