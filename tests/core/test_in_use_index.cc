// The in-use rows of a delete answered from the reverse-reference index: the
// answers follow adds, updates, renames, refused writes, calls taken back
// and deletes, whatever road the referrer came by. Debug builds also ask
// every in-use row's XPath and stop where the index answers otherwise, so
// each probe here checks the index against the document as well.
#include <functional>
#include <memory>
#include <string>

#include "abs_fixture.h"
#include "mgmtapi/core/state/library.h"
#include "mgmtapi/kit/kit_caches.h"
#include "mgmtapi/services/reference_index.h"
#include "policy_fixture.h"

namespace {

std::string alias(const std::string &name, const std::string &named = "") {
    std::string members;
    if (!named.empty())
        members = "<alias-member><type>2</type><alias-name>" + named + "</alias-name></alias-member>";
    return "<alias><name>" + name + "</name><property>0</property><alias-member-list>" + members +
           "</alias-member-list></alias>";
}

std::string group(const std::string &name) {
    return "<address-group><name>" + name + "</name><property>0</property><addr-group-member><member><type>1</type>"
           "<host-ip-addr>10.9.9.9</host-ip-addr></member></addr-group-member></address-group>";
}

// A write the schemas would refuse, as an unvalidated caller makes it.
int unvalidated(const std::function<int()> &write) {
    setenv("SKIP_VALIDATION", "1", 1);
    int result = write();
    unsetenv("SKIP_VALIDATION");
    return result;
}

class InUseIndexTest : public AbsObjectTest {
protected:
    // Whether the validated delete of the object is refused as in use; one
    // that goes is written back as it was.
    bool in_use(const char *list, const char *item, const std::string &name, const std::string &stored,
                const char *label) {
        const std::string xpath = std::string("/profile/") + list + "/" + item + "[name='" + name + "']";
        mgmtapi_free_errs(0);
        if (mgmtapi_delete(0, xpath.c_str()) == 0) {
            EXPECT_EQ(mgmtapi_add(0, (std::string("/profile/") + list).c_str(), stored.c_str(), -1), 0) << messages();
            return false;
        }
        EXPECT_TRUE(has_error(0, std::string(label) + " '" + name + "' is already in use.")) << messages();
        EXPECT_TRUE(has_code(0, 102));
        return true;
    }
    bool alias_in_use(const std::string &name) { return in_use("alias-list", "alias", name, alias(name), "Alias"); }
    bool group_in_use(const std::string &name) {
        return in_use("address-group-list", "address-group", name, group(name), "Address group");
    }
};

TEST_F(InUseIndexTest, AliasesInUseFollowTheWritesThatNameThem) {
    open("<alias-list>" + alias("web") + alias("lan") + "</alias-list><address-group-list/><auth-group-list/>"
         "<dnat-list/>");
    const struct {
        const char *label;
        std::function<int()> write;
        int result;
        bool web, lan;  // in use after the write
    } steps[] = {
        {"nothing names either", [] { return 0; }, 0, false, false},
        {"an added alias names web",
         [] { return mgmtapi_add(0, "/profile/alias-list", alias("db", "web").c_str(), -1); }, 0, true, false},
        {"the update names lan instead",
         [] { return mgmtapi_update(0, "/profile/alias-list/alias[name='db']", alias("db", "lan").c_str()); }, 0,
         false, true},
        {"the referrer renamed by its key alone",
         [] {
             return unvalidated(
                 [] { return mgmtapi_update_direct(0, "/profile/alias-list/alias[name='db']/name", "<name>db2</name>"); });
         },
         0, false, true},
        {"a refused add that would name web",
         [] {
             std::string both = alias("bad", "web");
             both.insert(both.find("</alias-member-list>"),
                         "<alias-member><type>2</type><alias-name>nope</alias-name></alias-member>");
             return mgmtapi_add(0, "/profile/alias-list", both.c_str(), -1);
         },
         -1, false, true},
        {"a rename of lan taken back at the call's end",
         [] { return mgmtapi_update(0, "/profile/alias-list/alias[name='lan']", alias("lan2").c_str()); }, -1, false,
         true},
        {"a rule without a name of its own names web",
         [] {
             return unvalidated(
                 [] { return mgmtapi_add_direct(0, "/profile/dnat-list", "<dnat><from-alias>web</from-alias></dnat>", -1); });
         },
         0, true, true},
        {"the rule names lan instead",
         [] {
             return unvalidated([] {
                 return mgmtapi_update_direct(0, "/profile/dnat-list/dnat/from-alias", "<from-alias>lan</from-alias>");
             });
         },
         0, false, true},
        {"the rule goes", [] { return mgmtapi_delete_direct(0, "/profile/dnat-list/dnat"); }, 0, false, true},
        {"the referrer goes", [] { return mgmtapi_delete(0, "/profile/alias-list/alias[name='db2']"); }, 0, false,
         false},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.label);
        mgmtapi_free_errs(0);
        EXPECT_EQ(s.write(), s.result) << messages();
        EXPECT_EQ(alias_in_use("web"), s.web);
        EXPECT_EQ(alias_in_use("lan"), s.lan);
    }
}

// Each row of the group's table, its referrer stored when the index is
// built; the referrer's delete frees the group. Several objects deleted at
// once name the first one in use in document order.
TEST_F(InUseIndexTest, EveryRowOfAnAddressGroupIsAnsweredAndFollowsItsReferrer) {
    const struct {
        const char *row;
        std::string stored;
        const char *referrer;
    } cases[] = {
        {"a group member", group("holder").insert(group("holder").find("<addr-group-member>") + 19,
                                                   "<member><type>9</type><addr-group-name>grp</addr-group-name></member>"),
         "/profile/address-group-list/address-group[name='holder']"},
        {"an alias member",
         "<alias-list><alias><name>a</name><property>0</property><alias-member-list><alias-member><type>1</type>"
         "<user>Any</user><address>grp</address><interface>Any</interface></alias-member></alias-member-list>"
         "</alias></alias-list>",
         "/profile/alias-list/alias[name='a']"},
        {"a gateway", "<ike-policy-list><ike-policy><name>gw</name><peer-addr>grp</peer-addr></ike-policy>"
                      "</ike-policy-list>",
         "/profile/ike-policy-list/ike-policy[name='gw']"},
        {"a NAT member", "<nat-list><nat><name>n</name><nat-item><member><addr-name>grp</addr-name></member>"
                         "</nat-item></nat></nat-list>",
         "/profile/nat-list/nat[name='n']"},
        {"a one-to-one rule without a name",
         "<one-to-one-nat-list><one-to-one-nat><nat-address>grp</nat-address></one-to-one-nat>"
         "</one-to-one-nat-list>",
         "/profile/one-to-one-nat-list/one-to-one-nat"},
        {"a tunnel's pair", "<ipsec-action-list><ipsec-action><name>t</name><local-remote-pair-list><local-remote-pair>"
                            "<remote-addr>grp</remote-addr></local-remote-pair></local-remote-pair-list></ipsec-action>"
                            "</ipsec-action-list>",
         "/profile/ipsec-action-list/ipsec-action[name='t']"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        std::string groups = group("free") + group("grp");
        std::string body = c.stored;
        if (body.rfind("<address-group>", 0) == 0) {
            groups += body;
            body.clear();
        }
        open("<address-group-list>" + groups + "</address-group-list>" + body + "<auth-group-list/>");
        EXPECT_FALSE(group_in_use("free"));
        EXPECT_TRUE(group_in_use("grp"));
        mgmtapi_free_errs(0);
        EXPECT_EQ(mgmtapi_delete(0, "/profile/address-group-list/address-group[name='free' or name='grp']"), -1);
        EXPECT_TRUE(has_error(0, "Address group 'grp' is already in use.")) << messages();
        ASSERT_EQ(mgmtapi_delete_direct(0, c.referrer), 0) << messages();
        EXPECT_FALSE(group_in_use("grp"));
        mgmtapi_close(0);
    }
}

// Each row of the alias's table, its referrer stored when the index is
// built, refuses the delete with the same reason; an alias nothing names
// goes beside it.
TEST_F(InUseIndexTest, EveryRowOfAnAliasRefusesItsDelete) {
    const struct {
        const char *row;
        std::string body, system;  // an alias member stands in the alias list
    } cases[] = {
        {"an alias member", alias("db", "web"), ""},
        {"a policy's source",
         "<abs-policy-list><abs-policy><name>p</name><from-alias-list><alias>web</alias></from-alias-list>"
         "</abs-policy></abs-policy-list>",
         ""},
        {"a policy's destination",
         "<abs-policy-list><abs-policy><name>p</name><to-alias-list><alias>web</alias></to-alias-list>"
         "</abs-policy></abs-policy-list>",
         ""},
        {"a DNAT source", "<dnat-list><dnat><from-alias>web</from-alias></dnat></dnat-list>", ""},
        {"a DNAT destination", "<dnat-list><dnat><to-alias>web</to-alias></dnat></dnat-list>", ""},
        {"a blocked address", "", "<blocked-ip-list><blocked-ip><alias>web</alias></blocked-ip></blocked-ip-list>"},
        {"a blocking exception", "",
         "<blocked-ip-exception-list><exception-ip><alias>web</alias></exception-ip></blocked-ip-exception-list>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        const bool member = c.body.rfind("<alias>", 0) == 0;
        open("<alias-list>" + alias("web") + alias("free") + (member ? c.body : "") + "</alias-list>" +
                 (member ? "" : c.body) + "<address-group-list/><auth-group-list/>",
             c.system);
        EXPECT_TRUE(alias_in_use("web"));
        EXPECT_FALSE(alias_in_use("free"));
        mgmtapi_close(0);
    }
}

// A configuration may hold a list twice: the referrers of the later one
// count as the XPath of a row finds them.
TEST_F(InUseIndexTest, AListHeldTwiceIsReadWhole) {
    open("<alias-list/><alias-list>" + alias("web") + alias("db", "web") +
         "</alias-list><address-group-list/><auth-group-list/>");
    EXPECT_TRUE(alias_in_use("web"));
    EXPECT_FALSE(alias_in_use("db"));
}

// The index the journal keeps holds what a fresh build of it would after
// every kind of change: items and texts that come and go, renames by the
// key alone, moves, whole lists, handler writes and commits (a delete
// takes out what its items gave), and calls taken back (an undo tells the
// inverse of each change it takes back): nothing drops it or any other
// cache the journal keeps.
TEST_F(InUseIndexTest, TheKeptIndexIsWhatAFreshBuildWouldBe) {
    policy_fixture::lists lists;
    lists.aliases = alias("web") + alias("lan");
    lists.policies = "<policy><name>X-00</name><from-alias-list><alias>Any</alias></from-alias-list><to-alias-list>"
                     "<alias>Any</alias></to-alias-list><service>Any</service><firewall>1</firewall></policy>";
    lists.other = "<dnat-list/>";
    open(policy_fixture::configuration(lists));
    const char *const entry =
        "<policy><name>p</name><property>0</property><firewall>1</firewall><enable>1</enable><from-alias-list>"
        "<alias>lan</alias><alias>web</alias></from-alias-list><to-alias-list><alias>web</alias></to-alias-list>"
        "</policy>";
    const std::string policy =
        policy_fixture::policy("ap", policy_fixture::host("10.2.0.1"), policy_fixture::alias_ref("web"));
    const std::string other =
        policy_fixture::policy("ap", policy_fixture::host("10.2.0.9"), policy_fixture::alias_ref("lan"));
    // Its entry's name is another policy's: refused once its aliases are in.
    const std::string taken =
        policy_fixture::policy("X", policy_fixture::host("10.2.0.2"), policy_fixture::alias_ref("web"));
    const struct {
        const char *label;
        std::function<int()> write;
        int result = 0;
    } steps[] = {
        {"an alias naming web", [] { return mgmtapi_add(0, "/profile/alias-list", alias("db", "web").c_str(), -1); }},
        {"the alias updated to name lan",
         [] { return mgmtapi_update(0, "/profile/alias-list/alias[name='db']", alias("db", "lan").c_str()); }},
        {"the alias renamed by its key alone",
         [] {
             return unvalidated(
                 [] { return mgmtapi_update_direct(0, "/profile/alias-list/alias[name='db']/name", "<name>db2</name>"); });
         }},
        {"the member's name alone changed",
         [] {
             return unvalidated([] {
                 return mgmtapi_update_direct(0, "/profile/alias-list/alias[name='db2']/alias-member-list/alias-member/"
                                                 "alias-name", "<alias-name>web</alias-name>");
             });
         }},
        {"a rule without a name of its own",
         [] {
             return unvalidated([] {
                 return mgmtapi_add_direct(0, "/profile/dnat-list",
                                           "<dnat><from-alias>web</from-alias><to-alias>lan</to-alias></dnat>", -1);
             });
         }},
        {"a refused add that would name web",
         [] {
             std::string both = alias("bad", "web");
             both.insert(both.find("</alias-member-list>"),
                         "<alias-member><type>2</type><alias-name>nope</alias-name></alias-member>");
             return mgmtapi_add(0, "/profile/alias-list", both.c_str(), -1);
         },
         -1},
        {"a rename of lan taken back at the call's end",
         [] { return mgmtapi_update(0, "/profile/alias-list/alias[name='lan']", alias("lan2").c_str()); }, -1},
        {"a delete of what the rule names taken back",
         [] { return mgmtapi_delete_direct(0, "/profile/alias-list/alias[name='lan']"); }, -1},
        {"a whole list without what the rule names taken back",
         [] {
             return mgmtapi_update_direct(
                 0, "/profile/alias-list",
                 ("<alias-list>" + alias("web") + alias("db2", "web") + "</alias-list>").c_str());
         },
         -1},
        {"a validated add", [] { return mgmtapi_validate(0, "/profile/alias-list", alias("v", "lan").c_str()); }},
        {"a commit", [] { return mgmtapi_commit(0); }},
        {"an entry naming both",
         [entry] { return unvalidated([entry] { return mgmtapi_add_direct(0, "/profile/policy-list", entry, -1); }); }},
        {"an alias moved", [] { return mgmtapi_move(0, "/profile/alias-list", 9, 1); }},
        {"an abstract policy added", [&policy] { return mgmtapi_add(0, "/profile/abs-policy-list", policy.c_str(), -1); }},
        {"a commit", [] { return mgmtapi_commit(0); }},
        {"a validated update of the abstract policy",
         [&other] { return mgmtapi_validate(0, "/profile/abs-policy-list/abs-policy[name='ap']", other.c_str()); }},
        {"a refused abstract add", [&taken] { return mgmtapi_add(0, "/profile/abs-policy-list", taken.c_str(), -1); },
         -1},
        {"an entry naming the abstract policy's own alias",
         [] {
             return unvalidated([] {
                 return mgmtapi_add_direct(0, "/profile/policy-list",
                                           "<policy><name>q</name><from-alias-list><alias>ap.1.from</alias>"
                                           "</from-alias-list></policy>",
                                           -1);
             });
         }},
        {"the abstract policy's delete taken back",
         [] { return mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='ap']"); }, -1},
        {"that entry deleted", [] { return mgmtapi_delete_direct(0, "/profile/policy-list/policy[name='q']"); }},
        {"the abstract policy deleted",
         [] { return mgmtapi_delete(0, "/profile/abs-policy-list/abs-policy[name='ap']"); }},
        {"the rule deleted", [] { return mgmtapi_delete_direct(0, "/profile/dnat-list/dnat"); }},
        {"the entry deleted", [] { return mgmtapi_delete(0, "/profile/policy-list/policy[name='p']"); }},
        {"the alias deleted", [] { return mgmtapi_delete(0, "/profile/alias-list/alias[name='db2']"); }},
        // What an item gave when it came is not what it gives once a name
        // inside it changed: its delete takes out what it gives then.
        {"an alias added whole naming web",
         [] { return mgmtapi_add(0, "/profile/alias-list", alias("m", "web").c_str(), -1); }},
        {"its member's name alone changed to lan",
         [] {
             return unvalidated([] {
                 return mgmtapi_update_direct(0, "/profile/alias-list/alias[name='m']/alias-member-list/alias-member/"
                                                 "alias-name", "<alias-name>lan</alias-name>");
             });
         }},
        {"that alias deleted", [] { return mgmtapi_delete(0, "/profile/alias-list/alias[name='m']"); }},
        {"an alias added whole naming lan",
         [] { return mgmtapi_add(0, "/profile/alias-list", alias("n", "lan").c_str(), -1); }},
        {"that alias deleted as it came",
         [] { return mgmtapi_delete_direct(0, "/profile/alias-list/alias[name='n']"); }},
        {"a list given whole",
         [] {
             return unvalidated([] {
                 return mgmtapi_update_direct(0, "/profile/dnat-list",
                                              "<dnat-list><dnat><from-alias>lan</from-alias><to-alias>web</to-alias>"
                                              "</dnat><dnat><from-alias>web</from-alias></dnat></dnat-list>");
             });
         }},
        {"a commit", [] { return mgmtapi_commit(0); }},
    };
    std::vector<xmlNodePtr> users;
    const int member = reference_index_path("/profile/alias-list/alias/alias-member-list/alias-member/alias-name");
    ASSERT_GE(member, 0);
    EXPECT_TRUE(reference_index_users(member, "web", users));
    const unsigned long builds = reference_index_builds(), unplaced = library().unplaced_changes;
    for (const auto &s : steps) {
        SCOPED_TRACE(s.label);
        mgmtapi_free_errs(0);
        EXPECT_EQ(s.write(), s.result) << messages();
        EXPECT_TRUE(reference_index_matches_fresh());
        EXPECT_TRUE(reference_index_users(member, "web", users));
        // The name index follows too: what was taken back is not found.
        for (const char *gone : {"bad", "lan2", "v"})
            EXPECT_EQ(count(std::string("/profile/alias-list/alias[name='") + gone + "']"), 0) << gone;
        EXPECT_EQ(count("/profile/alias-list/alias[name='lan']"), 1);
    }
    EXPECT_EQ(reference_index_builds(), builds);  // no write rebuilt it
    EXPECT_EQ(library().unplaced_changes, unplaced);  // nor dropped what the journal's observers keep
}

// An alias named only by a policy entry's source or destination is refused
// on every road of its delete by the check at the call's end, though the
// index was built before the entry came and a commit came between.
TEST_F(InUseIndexTest, AnAliasOnlyAnEntryNamesStaysAfterTheIndexWasBuilt) {
    const struct {
        const char *label;
        const char *side;
        int (*remove)(int, const char *);
    } cases[] = {
        {"a source, public delete", "from-alias-list", mgmtapi_delete},
        {"a destination, public delete", "to-alias-list", mgmtapi_delete},
        {"a source, direct delete", "from-alias-list", mgmtapi_delete_direct},
        {"a destination, direct delete", "to-alias-list", mgmtapi_delete_direct},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        open("<alias-list>" + alias("web") + alias("free") + "</alias-list><address-group-list/><auth-group-list/>"
             "<policy-list/>");
        EXPECT_FALSE(alias_in_use("free"));  // the index is built here
        const std::string entry = std::string("<policy><name>p-00</name><property>0</property><firewall>1</firewall>"
                                              "<enable>1</enable><") +
                                  c.side + "><alias>web</alias></" + c.side + "></policy>";
        ASSERT_EQ(unvalidated([&entry] { return mgmtapi_add_direct(0, "/profile/policy-list", entry.c_str(), -1); }), 0)
            << messages();
        mgmtapi_commit(0);
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(c.remove(0, "/profile/alias-list/alias[name='web']"));
        EXPECT_TRUE(has_error(0, "Alias 'web' is already in use by policy 'p-00'.")) << messages();
        EXPECT_EQ(count("/profile/alias-list/alias[name='web']"), 1);
        mgmtapi_close(0);
    }
}

}  // namespace

// What the services keep between calls belongs to the library state: a state
// put in place of the first starts with none of it and ends what it made,
// and the first finds its own again.
struct kept_probe {
    int value = 0;
    ~kept_probe() { ++ended; }
    static inline int ended = 0;
};

TEST_F(InUseIndexTest, KeptCachesLiveAndEndWithTheLibraryState) {
    open("<alias-list>" + alias("web") + alias("db", "web") + "</alias-list><address-group-list/>"
         "<auth-group-list/><dnat-list/>");
    EXPECT_TRUE(alias_in_use("web"));
    const unsigned long builds = reference_index_builds();
    ASSERT_GT(builds, 0u);
    kit::kept<kept_probe>().value = 7;

    library_state *first = library_made;
    auto other = std::make_unique<library_state>();
    library_made = other.get();
    EXPECT_EQ(reference_index_builds(), 0u);
    EXPECT_EQ(kit::kept<kept_probe>().value, 0);
    kit::kept<kept_probe>().value = 3;
    const int ended = kept_probe::ended;
    library_made = first;
    other.reset();
    EXPECT_EQ(kept_probe::ended, ended + 1);

    EXPECT_EQ(kit::kept<kept_probe>().value, 7);
    EXPECT_EQ(reference_index_builds(), builds);
    EXPECT_TRUE(alias_in_use("web"));
}
