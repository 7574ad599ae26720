// Abstract DNAT rules through the C interface, on the project's schemas.
#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "abs_fixture.h"
#include "markup_helpers.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

const char *const kList = "/profile/abs-dnat-list";


std::string host(const char *address) { return el("host-ip-addr", address); }
std::string range(const char *start, const char *end) { return el("start-ip-addr", start) + el("end-ip-addr", end); }
std::string network(const char *address, const char *mask) {
    return el("ip-network-addr", address) + el("ip-mask", mask);
}
std::string named(const std::string &alias) { return el("alias-name", escaped(alias)); }
std::string rule(const std::string &from, const std::string &to, const std::string &extra = "") {
    return "<abs-dnat>" + el("from", from) + el("to", to) + extra + "</abs-dnat>";
}
std::string user_alias(const std::string &name) {
    return "<alias>" + el("name", escaped(name)) +
           "<property>0</property><alias-member-list><alias-member><type>1</type><user>Any</user>"
           "<address>Any</address><interface>Any</interface></alias-member></alias-member-list></alias>";
}
std::string user_group(const std::string &name) {
    return "<address-group>" + el("name", escaped(name)) +
           "<property>0</property><addr-group-member><member><type>1</type><host-ip-addr>192.0.2.9</host-ip-addr>"
           "</member></addr-group-member></address-group>";
}


class AbsDnat : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        path_ = ::testing::TempDir() + "abs-dnat-" + std::to_string(getpid()) + ".xml";
    }
    void TearDown() override {
        std::remove(path_.c_str());
        CoreTest::TearDown();
    }
    void start_with(const std::string &aliases = "", const std::string &groups = "", const std::string &rest = "") {
        ASSERT_EQ(start(config_with("<alias-list>" + aliases + "</alias-list><address-group-list>" + groups +
                                    "</address-group-list>" + rest)),
                  0);
        mgmtapi_free_errs(0);
    }
    // One port whose subnet holds the NAT addresses the rules give.
    void start_lists(const std::string &aliases = "", const std::string &groups = "", const std::string &dnat = "") {
        start_with(aliases, groups,
                   "<dnat-list>" + dnat +
                       "</dnat-list><interface-list><interface><name>Trusted</name><if-item-list><item><item-type>1"
                       "</item-type><physical-if><enabled>1</enabled><ip>198.51.100.1</ip><netmask>255.255.255.0"
                       "</netmask></physical-if></item></if-item-list></interface></interface-list>");
    }
    // The whole document as saved, and the change log.
    std::string saved() {
        EXPECT_EQ(mgmtapi_save_file(0, path_.c_str(), 0), 0);
        std::ifstream in(path_, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()) + change_log();
    }
    int count(const std::string &xpath) { return kit::count(0, xpath); }
    std::string read(const char *xpath = kList) { return take(mgmtapi_get(0, xpath)); }
    std::string errors() { return ::testing::PrintToString(error_texts(0)); }

    std::string path_;
};

// ---- Writing and reading back -------------------------------------------------------

TEST_F(AbsDnat, EachSideIsAnAliasOrAnAddressWithItsDerivedObjects) {
    struct {
        const char *label;
        std::string from, to, extra;
        const char *from_alias, *to_alias;
        int groups;                                                    // derived groups (and aliases) written
        const char *from_type, *to_type;                               // member types of the derived groups
        std::vector<std::pair<const char *, const char *>> read_back;  // below the answer's rule
    } cases[] = {
        {"two aliases",
         named("web-in"),
         named("web-out"),
         "",
         "web-in",
         "web-out",
         0,
         nullptr,
         nullptr,
         {{"from/alias-name", "web-in"}, {"to/alias-name", "web-out"}, {"count(from/*)", "1"}}},
        {"host to network",
         host("10.0.0.1"),
         network("192.168.1.0", "255.255.255.0"),
         "",
         "dnat.from.1",
         "dnat.to.1",
         2,
         "1",
         "2",
         {{"from/host-ip-addr", "10.0.0.1"},
          {"to/ip-network-addr", "192.168.1.0"},
          {"to/ip-mask", "255.255.255.0"},
          {"count(*)", "2"}}},
        {"range to alias with a NAT address",
         range("10.0.0.1", "10.0.0.9"),
         named("web-out"),
         el("nat-ip", "198.51.100.7"),
         "dnat.from.1",
         "web-out",
         1,
         "3",
         nullptr,
         {{"from/start-ip-addr", "10.0.0.1"},
          {"from/end-ip-addr", "10.0.0.9"},
          {"to/alias-name", "web-out"},
          {"nat-ip", "198.51.100.7"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        start_lists(user_alias("web-in") + user_alias("web-out"));
        ASSERT_EQ(mgmtapi_add(0, kList, rule(c.from, c.to, c.extra).c_str(), -1), 0) << errors();
        EXPECT_EQ(get("/profile/dnat-list/dnat/from-alias/text()"), c.from_alias);
        EXPECT_EQ(get("/profile/dnat-list/dnat/to-alias/text()"), c.to_alias);
        EXPECT_EQ(count("/profile/address-group-list/address-group[property=16]"), c.groups);
        EXPECT_EQ(count("/profile/alias-list/alias[property=16]"), c.groups);
        for (const auto &[alias, type] : {std::pair{c.from_alias, c.from_type}, std::pair{c.to_alias, c.to_type}}) {
            if (type == nullptr) continue;
            std::string group = "/profile/address-group-list/address-group[name='" + std::string(alias) + "']";
            EXPECT_EQ(get((group + "/addr-group-member/member/type/text()").c_str()), type);
            std::string member = "/profile/alias-list/alias[name='" + std::string(alias) + "']/alias-member-list/";
            EXPECT_EQ(get((member + "alias-member/address/text()").c_str()), alias) << "the alias names its group";
            EXPECT_EQ(get((member + "alias-member/user/text()").c_str()), "Any");
            EXPECT_EQ(get((member + "alias-member/interface/text()").c_str()), "Any");
        }
        std::string answer = read();
        EXPECT_EQ(value_in(answer, "count(/response/abs-dnat-list/abs-dnat)"), "1") << answer;
        const std::string r = "/response/abs-dnat-list/abs-dnat/";
        for (const auto &[path, value] : c.read_back) {
            std::string p = path;
            std::string full = p.rfind("count(", 0) == 0 ? "count(" + r + p.substr(6) : r + p;
            EXPECT_EQ(value_in(answer, full), value) << path;
        }
    }
}

TEST_F(AbsDnat, DerivedObjectsAreWrittenGroupThenAliasThenTheEntry) {
    start_lists("", user_group("office"));
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), host("10.0.0.2")).c_str(), -1), 0) << errors();
    std::string log = change_log();
    size_t from_group = log.find("<name>dnat.from.1</name>"), to_group = log.find("<name>dnat.to.1</name>");
    size_t entry = log.find("<from-alias>");
    ASSERT_NE(entry, std::string::npos);
    EXPECT_LT(from_group, log.find("<alias>")) << log;
    EXPECT_LT(log.find("<alias>"), to_group);
    EXPECT_LT(to_group, entry);
    EXPECT_EQ(get("/profile/address-group-list/address-group[1]/name/text()"), "dnat.to.1") << "groups go first";
    EXPECT_EQ(get("/profile/address-group-list/address-group[3]/name/text()"), "office");
}

TEST_F(AbsDnat, TheGroupAndTheAliasOfASideShareANumberFreeInBothLists) {
    // A caller's alias dnat.from.1 and a caller's group dnat.from.2 leave 3
    // as the first number free in both lists.
    start_lists(user_alias("dnat.from.1"), user_group("dnat.from.2"));
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), named("dnat.from.1")).c_str(), -1), 0) << errors();
    EXPECT_EQ(get("/profile/dnat-list/dnat/from-alias/text()"), "dnat.from.3");
    EXPECT_EQ(count("/profile/address-group-list/address-group[name='dnat.from.3' and property=16]"), 1);
    std::string answer = read();
    EXPECT_EQ(value_in(answer, "/response/abs-dnat-list/abs-dnat/from/host-ip-addr"), "10.0.0.1");
    EXPECT_EQ(value_in(answer, "/response/abs-dnat-list/abs-dnat/to/alias-name"), "dnat.from.1")
        << "a caller's alias of the generated form is no derived one";
}

TEST_F(AbsDnat, AWholeListIsWrittenRuleByRule) {
    start_lists(user_alias("a"));
    std::string list = "<abs-dnat-list>" + rule(named("a"), host("10.0.0.1")) + rule(host("10.0.0.2"), named("a")) +
                       "</abs-dnat-list>";
    ASSERT_EQ(mgmtapi_add(0, kList, list.c_str(), -1), 0) << errors();
    EXPECT_EQ(count("/profile/dnat-list/dnat"), 2);
    EXPECT_EQ(get("/profile/dnat-list/dnat[1]/to-alias/text()"), "dnat.to.1");
    EXPECT_EQ(get("/profile/dnat-list/dnat[2]/from-alias/text()"), "dnat.from.1");
}

TEST_F(AbsDnat, TheAnswerIsTheWholeListWhateverTheXPathNames) {
    start_lists(user_alias("a"));
    ASSERT_EQ(mgmtapi_add(0, kList, rule(named("a"), host("10.0.0.1")).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.2"), named("a")).c_str(), -1), 0);
    for (const char *xpath : {kList, "/profile/abs-dnat-list/abs-dnat[2]", "/profile/abs-dnat-list/abs-dnat[9]"}) {
        SCOPED_TRACE(xpath);
        EXPECT_EQ(value_in(read(xpath), "count(/response/abs-dnat-list/abs-dnat)"), "2");
    }
}

TEST_F(AbsDnat, AnEmptyListIsNothingToAnswer) {
    start_lists();
    EXPECT_EQ(read(), "<response>\n\n</response>\n");
    EXPECT_EQ(mgmtapi_delete(0, kList), 0) << "nothing to remove";
}

// ---- Names from outside ---------------------------------------------------------------

TEST_F(AbsDnat, NamesFromOutsideSelectOnlyTheirObjects) {
    for (const std::string &odd :
         {std::string("it's \"ours\""), std::string("x'] | //alias[1"), std::string(63, 'n')}) {
        SCOPED_TRACE(odd);
        start_lists(user_alias(odd) + user_alias("it's") + user_alias("x"));
        ASSERT_EQ(mgmtapi_add(0, kList, rule(named(odd), host("10.0.0.1")).c_str(), -1), 0) << errors();
        EXPECT_EQ(value_in(read(), "/response/abs-dnat-list/abs-dnat/from/alias-name"), odd);
        ASSERT_EQ(mgmtapi_delete(0, kList), 0) << errors();
        EXPECT_EQ(count("/profile/alias-list/alias"), 3) << "the callers' aliases stay";
        EXPECT_EQ(count("/profile/address-group-list/address-group"), 0) << "the derived group goes";
    }
}

TEST_F(AbsDnat, ACallersAliasThatLooksDerivedSurvivesTheRulesDelete) {
    // Only an alias of property 16 and the exact form dnat.to.n is derived.
    for (const char *alias : {"mydnat.to", "dnat.to.1", "dnat.to.1.x", "xdnat.to.1"}) {
        SCOPED_TRACE(alias);
        start_lists(user_alias(alias), user_group(alias));
        ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), named(alias)).c_str(), -1), 0) << errors();
        EXPECT_EQ(value_in(read(), "/response/abs-dnat-list/abs-dnat/to/alias-name"), alias);
        ASSERT_EQ(mgmtapi_delete(0, "/profile/abs-dnat-list/abs-dnat[1]"), 0) << errors();
        EXPECT_EQ(count("/profile/dnat-list/dnat"), 0);
        EXPECT_EQ(count("/profile/alias-list/alias"), 1) << "the caller's alias stays, the derived one goes";
        EXPECT_EQ(get("/profile/alias-list/alias/name/text()"), alias);
        EXPECT_EQ(count("/profile/address-group-list/address-group"), 1);
    }
}

// ---- Delete and update ------------------------------------------------------------------

TEST_F(AbsDnat, DeletingTheListRemovesEveryEntryAndDerivedObjectAndKeepsTheList) {
    start_lists(user_alias("a"), user_group("g"));
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), host("10.0.0.2")).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_add(0, kList, rule(named("a"), network("10.1.0.0", "255.255.0.0")).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_delete(0, kList), 0) << errors();
    EXPECT_EQ(get("/profile/dnat-list"), "<dnat-list/>");
    EXPECT_EQ(count("/profile/alias-list/alias"), 1);
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 1);
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-dnat-list/abs-dnat[1]"), -1) << "nothing left to delete";
}

TEST_F(AbsDnat, AnUpdateReplacesTheRuleAtTheEnd) {
    start_lists(user_alias("a"));
    ASSERT_EQ(mgmtapi_add(0, kList, rule(host("10.0.0.1"), named("a")).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_add(0, kList, rule(named("a"), named("a")).c_str(), -1), 0);
    ASSERT_EQ(mgmtapi_update(0, "/profile/abs-dnat-list/abs-dnat[1]", rule(named("a"), host("10.0.0.5")).c_str()), 0)
        << errors();
    EXPECT_EQ(get("/profile/dnat-list/dnat[2]/to-alias/text()"), "dnat.to.1");
    EXPECT_EQ(count("/profile/alias-list/alias[name='dnat.from.1']"), 0) << "the old rule's objects went";
    EXPECT_EQ(count("/profile/address-group-list/address-group"), 1);
}

// ---- Failures leave nothing ---------------------------------------------------------------

TEST_F(AbsDnat, ARefusalHalfWayLeavesTheDocumentAsItWas) {
    // A rule's derived alias is refused after its group is written; earlier
    // rules of the same list are taken back too.
    struct {
        const char *label;
        std::string fragment;
    } cases[] = {
        {"one rule", rule(host("10.0.0.1"), named("a"))},
        {"second of three rules", "<abs-dnat-list>" + rule(named("a"), named("b")) +
                                      rule(named("a"), host("10.0.0.1")) + rule(named("b"), named("a")) +
                                      "</abs-dnat-list>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(start(config_with("<address-group-list/><alias-list/><dnat-list/>")), 0);
        refuse_writes_into("alias-list");
        std::string before = saved();
        EXPECT_EQ(mgmtapi_add(0, kList, c.fragment.c_str(), -1), -1);
        EXPECT_TRUE(has_error(0, "refused for the test")) << errors();
        EXPECT_EQ(saved(), before);
    }
}

TEST_F(AbsDnat, AnUpdateRefusedHalfWayLeavesTheDocumentAsItWas) {
    ASSERT_EQ(start(config_with("<address-group-list/><alias-list/><dnat-list><dnat><from-alias>a</from-alias>"
                                "<to-alias>b</to-alias></dnat></dnat-list>")),
              0);
    refuse_writes_into("alias-list");
    std::string before = saved();
    EXPECT_EQ(mgmtapi_update(0, "/profile/abs-dnat-list/abs-dnat[1]", rule(host("10.0.0.1"), named("b")).c_str()), -1);
    EXPECT_TRUE(has_error(0, "refused for the test")) << errors();
    EXPECT_TRUE(has_error(0, "Failed to update the configuration object."));
    EXPECT_EQ(saved(), before) << "the delete that ran first is taken back";
}

TEST_F(AbsDnat, RefusalsBeforeAnyWrite) {
    start_lists();
    std::string before = saved();
    // The schema refuses a side with two forms and an empty alias name.
    EXPECT_NE(mgmtapi_add(0, kList, rule(named("a") + host("10.0.0.1"), named("b")).c_str(), -1), 0);
    EXPECT_EQ(mgmtapi_add(0, kList, rule(el("alias-name", ""), named("b")).c_str(), -1), -1);
    EXPECT_EQ(error_texts(0), std::vector<std::string>{"Element 'alias-name': [facet 'minLength'] The value has a "
                                                       "length of '0'; this underruns the allowed minimum length of "
                                                       "'1'."});
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-dnat-list/abs-dnat[1]"), -1) << "nothing selected";
    EXPECT_EQ(mgmtapi_delete(0, "/profile/abs-dnat-list/abs-dnat/from-alias"), -1);
    EXPECT_EQ(saved(), before);
}

}  // namespace
