// Renaming or removing a policy tag keeps the abstract policies that carry
// it in step.
#include <string>

#include "../core/policy_fixture.h"

namespace {

namespace pf = policy_fixture;

std::string tag(const std::string &name) { return "<policy-tag>" + el("name", escaped(name)) + "</policy-tag>"; }
std::string tagged(const std::string &name, const std::string &tags) {
    return pf::policy(name, pf::alias_ref("Any"), pf::alias_ref("Kelbryn"), {}, "<tag-list>" + tags + "</tag-list>");
}
// The policy's tag-list as compact markup.
std::string tags_of(const std::string &policy_text) {
    std::string text;
    for (size_t i = 0; i < policy_text.size(); ++i) {
        if (policy_text[i] == '>') {
            text += '>';
            while (i + 1 < policy_text.size() && (policy_text[i + 1] == ' ' || policy_text[i + 1] == '\n')) ++i;
        } else {
            text += policy_text[i];
        }
    }
    size_t from = text.find("<tag-list");
    if (from == std::string::npos) return "<none>";
    if (text.compare(from, 11, "<tag-list/>") == 0) return "<tag-list/>";
    size_t to = text.find("</tag-list>", from);
    return to == std::string::npos ? "<open>" : text.substr(from, to + 11 - from);
}

const char *const kPolicies = "/profile/abs-policy-list";

class PolicyTagHookTest : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        pf::lists l;
        l.other = "<policy-tag-list>" + tag("red") + tag("blue") + tag("un'used") + "</policy-tag-list>";
        open(pf::configuration(l));
        for (const auto &[name, tags] : {std::pair<const char *, const char *>{"A", "<tag>red</tag><tag>blue</tag>"},
                                         {"B", "<tag>blue</tag>"},
                                         {"C", "<tag>red</tag>"}})
            ASSERT_EQ(mgmtapi_add(0, kPolicies, tagged(name, tags).c_str(), -1), 0) << messages();
        mgmtapi_free_errs(0);
    }
    std::string tags(const char *policy) {
        return tags_of(read(("/profile/abs-policy-list/abs-policy[name='" + std::string(policy) + "']").c_str()));
    }
};

// No entry is left naming a tag that is gone.
TEST_F(PolicyTagHookTest, RenamingATagRenamesEveryEntryOfEveryPolicyThatCarriesIt) {
    ASSERT_EQ(mgmtapi_update(0, "/profile/policy-tag-list/policy-tag[name='red']", tag("gr'een").c_str()), 0)
        << messages();
    EXPECT_EQ(tags("A"), "<tag-list><tag>gr&apos;een</tag><tag>blue</tag></tag-list>");
    EXPECT_EQ(tags("B"), "<tag-list><tag>blue</tag></tag-list>");
    EXPECT_EQ(tags("C"), "<tag-list><tag>gr&apos;een</tag></tag-list>");
    EXPECT_EQ(count("/profile/policy-tag-list/policy-tag[name=\"gr'een\"]"), 1);
}

TEST_F(PolicyTagHookTest, AnUpdateThatKeepsTheNameOrATagNoPolicyCarriesTouchesNoPolicy) {
    const std::string before = tags("A") + tags("B") + tags("C");
    const std::string log = change_log();
    ASSERT_EQ(mgmtapi_update(0, "/profile/policy-tag-list/policy-tag[name='red']",
                             "<policy-tag><name>red</name><fg-color>ff0000ff</fg-color></policy-tag>"),
              0)
        << messages();
    ASSERT_EQ(mgmtapi_update(0, "/profile/policy-tag-list/policy-tag[name=\"un'used\"]", tag("spare").c_str()), 0)
        << messages();
    EXPECT_EQ(tags("A") + tags("B") + tags("C"), before);
    EXPECT_EQ(change_log().find("abs-policy", log.size()), std::string::npos);
}

TEST_F(PolicyTagHookTest, DeletingATagRemovesEveryEntryAndKeepsAnEmptyList) {
    ASSERT_EQ(mgmtapi_delete(0, "/profile/policy-tag-list/policy-tag[name='red']"), 0) << messages();
    EXPECT_EQ(tags("A"), "<tag-list><tag>blue</tag></tag-list>");
    EXPECT_EQ(tags("C"), "<tag-list/>");
    EXPECT_EQ(count("/profile/policy-tag-list/policy-tag[name='red']"), 0);
    ASSERT_EQ(mgmtapi_delete(0, "/profile/policy-tag-list/policy-tag[name=\"un'used\"]"), 0) << messages();
}

TEST_F(PolicyTagHookTest, DeletingATagThatIsNotStoredIsRefused) {
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, "/profile/policy-tag-list/policy-tag[name='none']"));
    EXPECT_NE(messages().find("The object doesn't exist."), std::string::npos);
}

// A validator that lets the first policy write through and refuses the next,
// so that a rename or delete fails after one policy was already rewritten.
int refuse_second_policy_write(int session, const char *, const char *, char *, const char *) {
    static int calls = 0;
    if (session < 0) return calls = 0;
    if (++calls < 2) return 0;
    mgmt_err_printf(session, 1, "refused for the test");
    return -1;
}

TEST_F(PolicyTagHookTest, APolicyThatCannotBeRewrittenLeavesEveryPolicyAndTheTagAsTheyWere) {
    static feature_validator rows[] = {{"policy-list", 1, refuse_second_policy_write}, {nullptr, 0, nullptr}};
    for (bool rename : {true, false}) {
        SCOPED_TRACE(rename ? "rename" : "delete");
        refuse_second_policy_write(-1, nullptr, nullptr, nullptr, nullptr);
        validator_table_override(rows);
        const char *red = "/profile/policy-tag-list/policy-tag[name='red']";
        EXPECT_REFUSED_WITHOUT_TRACE(rename ? mgmtapi_update(0, red, tag("green").c_str()) : mgmtapi_delete(0, red));
        validator_table_override(nullptr);
        EXPECT_NE(messages().find("refused for the test"), std::string::npos);
        mgmtapi_free_errs(0);
        EXPECT_EQ(tags("A"), "<tag-list><tag>red</tag><tag>blue</tag></tag-list>");
    }
}

}  // namespace
