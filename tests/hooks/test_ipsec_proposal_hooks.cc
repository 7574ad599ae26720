// IPsec actions follow the algorithms of their proposals: one that uses a
// restricted proposal runs PFS with group 30, one that no longer does goes
// back to group 2.
#include "network_fixture.h"

namespace hooks {
int ipsec_proposal_update_cb(int session, const char *xpath, char **xml);
}

namespace {

std::string proposal(const std::string &name, int encryption, int auth = 5) {
    return "<ipsec-proposal>" + el("name", name) + "<type>1</type><esp-transform><member>" +
           el("encryp-algm", std::to_string(encryption)) + el("auth-algm", std::to_string(auth)) +
           "</member></esp-transform></ipsec-proposal>";
}

std::string ah_proposal(const std::string &name, int auth) {
    return "<ipsec-proposal>" + el("name", name) + "<type>2</type><ah-transform><member>" +
           el("auth-algm", std::to_string(auth)) + "</member></ah-transform></ipsec-proposal>";
}

std::string action(const std::string &name, const std::vector<std::string> &proposals, int pfs, int group) {
    std::string out = "<ipsec-action>" + el("name", name) + "<ike-policy>GW</ike-policy>" +
                      el("pfs", std::to_string(pfs)) + el("dh-group", std::to_string(group)) + "<ipsec-proposal>";
    for (const std::string &p : proposals) out += el("member", p);
    return out + "</ipsec-proposal></ipsec-action>";
}

class IpsecProposalTest : public NetworkHookTest {
protected:
    void open_vpn(const std::string &actions) {
        open_network(net::physical("External", 0, 2), "<ipsec-proposal-list>" + proposal("P1", 12) +
                                                          proposal("P2", 12) + ah_proposal("AH", 250) +
                                                          proposal("Free", 12) + "</ipsec-proposal-list>"
                                                          "<ike-policy-list><ike-policy><name>GW</name></ike-policy></ike-policy-list>"
                                                          "<ipsec-action-list>" + actions + "</ipsec-action-list>");
    }
    std::string action_field(const char *name, const char *field) {
        return read(("/profile/ipsec-action-list/ipsec-action[name='" + std::string(name) + "']/" + field +
                     "/text()").c_str());
    }
    int update_proposal(const std::string &name, const std::string &text) {
        std::string xpath = "/profile/ipsec-proposal-list/ipsec-proposal[name='" + name + "']";
        return mgmtapi_update(0, xpath.c_str(), text.c_str());
    }
};

TEST_F(IpsecProposalTest, RestrictedAlgorithmSwitchesEveryListingActionToGroup30) {
    struct Case {
        const char *label;
        std::string fragment;
    } cases[] = {
        {"ESP encryption 249", proposal("P1", 249)},
        {"ESP authentication 249", proposal("P1", 12, 249)},
        {"ESP authentication 250", proposal("P1", 12, 250)},
        {"AH authentication 249", ah_proposal("P1", 249)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        open_vpn(action("A", {"P1"}, 0, 2) + action("B", {"P2", "P1"}, 0, 14) + action("C", {"P2"}, 0, 2));
        ASSERT_EQ(update_proposal("P1", c.fragment), 0) << messages();
        for (const char *name : {"A", "B"}) {
            EXPECT_EQ(action_field(name, "pfs"), "1") << name;
            EXPECT_EQ(action_field(name, "dh-group"), "30") << name;
        }
        EXPECT_EQ(action_field("C", "dh-group"), "2") << "an action that does not list the proposal stays";
        EXPECT_EQ(action_field("C", "pfs"), "0");
    }
}

TEST_F(IpsecProposalTest, UnrestrictedAgainGoesBackToGroup2UnlessAnotherProposalStillIsRestricted) {
    open_vpn(action("Alone", {"P1"}, 1, 30) + action("WithAh", {"P1", "AH"}, 1, 30));
    ASSERT_EQ(update_proposal("P1", proposal("P1", 12)), 0) << messages();
    EXPECT_EQ(action_field("Alone", "dh-group"), "2");
    EXPECT_EQ(action_field("Alone", "pfs"), "1") << "PFS keeps its value";
    EXPECT_EQ(action_field("WithAh", "dh-group"), "30");
    EXPECT_EQ(action_field("WithAh", "pfs"), "1");
}

TEST_F(IpsecProposalTest, ActionsAlreadyInStepAndUnlistedProposalsWriteNothingElse) {
    open_vpn(action("Done", {"P1"}, 1, 30) + action("Plain", {"P2"}, 0, 2));
    std::string before = change_log();
    ASSERT_EQ(update_proposal("P1", proposal("P1", 249)), 0) << messages();
    EXPECT_EQ(change_log().find("ipsec-action[", before.size()), std::string::npos)
        << "an action with group 30 that uses a restricted proposal is not written again";
    before = change_log();
    ASSERT_EQ(update_proposal("Free", proposal("Free", 249)), 0) << messages();
    EXPECT_EQ(change_log().find("ipsec-action", before.size()), std::string::npos);
    EXPECT_EQ(action_field("Plain", "dh-group"), "2");
}

TEST_F(IpsecProposalTest, AnActionOnGroup30IsLeftAsItIsWhateverItsPfs) {
    open_vpn(action("A", {"P1"}, 0, 30));
    const std::string before = change_log();
    ASSERT_EQ(update_proposal("P1", proposal("P1", 249)), 0) << messages();
    EXPECT_EQ(action_field("A", "pfs"), "0");
    EXPECT_EQ(action_field("A", "dh-group"), "30");
    EXPECT_EQ(change_log().find("ipsec-action[", before.size()), std::string::npos);
}

TEST_F(IpsecProposalTest, StoredFormOfTheWrittenProposalNeverDecides) {
    // P1 is stored restricted; its new form is not, and nothing else is.
    open_network(net::physical("External", 0, 2),
                 "<ipsec-proposal-list>" + proposal("P1", 249) + proposal("P2", 12) +
                     "</ipsec-proposal-list><ike-policy-list><ike-policy><name>GW</name></ike-policy></ike-policy-list>"
                     "<ipsec-action-list>" + action("A", {"P1", "P2"}, 1, 30) + "</ipsec-action-list>");
    ASSERT_EQ(update_proposal("P1", proposal("P1", 12)), 0) << messages();
    EXPECT_EQ(action_field("A", "dh-group"), "2") << "an unrestricted proposal does not count";
}

TEST_F(IpsecProposalTest, ListWrittenWholeBringsItsActionsInStep) {
    open_vpn(action("A", {"P1"}, 0, 2) + action("B", {"P2"}, 1, 30));
    std::string list = "<ipsec-proposal-list>" + proposal("P1", 249) + proposal("P2", 12) + ah_proposal("AH", 250) +
                       proposal("Free", 12) + "</ipsec-proposal-list>";
    ASSERT_EQ(mgmtapi_update(0, "/profile/ipsec-proposal-list", list.c_str()), 0) << messages();
    EXPECT_EQ(action_field("A", "dh-group"), "30");
    EXPECT_EQ(action_field("A", "pfs"), "1");
    EXPECT_EQ(action_field("B", "dh-group"), "2");
}

TEST_F(IpsecProposalTest, UndecodableProposalLeavesNoTrace) {
    open_vpn(action("A", {"P1"}, 0, 2));
    EXPECT_REFUSED_WITHOUT_TRACE(update_proposal("P1", "<ipsec-proposal><name>P1</name><type>x</type></ipsec-proposal>"));
    EXPECT_EQ(action_field("A", "dh-group"), "2");
}

// The schema refuses such a fragment before the hook runs; the hook alone
// answers the binding's status for it.
TEST_F(IpsecProposalTest, TheHookAnswersTheStatusOfAFragmentThatDoesNotDecode) {
    open_vpn(action("A", {"P1"}, 0, 2));
    const struct {
        const char *text, *reason;
    } cases[] = {
        {"<ipsec-proposal><name>P1</name><type>x</type></ipsec-proposal>", "Failed to decode the IPsec proposal"},
        {"<ipsec-proposal-list><ipsec-proposal><name>P1</name><type>x</type></ipsec-proposal></ipsec-proposal-list>",
         "Failed to decode the IPsec proposal list"},
    };
    for (const auto &c : cases) {
        const char *text = c.text;
        SCOPED_TRACE(text);
        mgmtapi_free_errs(0);
        char *xml = strdup(text);
        const int status = hooks::ipsec_proposal_update_cb(0, "/profile/ipsec-proposal-list/ipsec-proposal[name='P1']", &xml);
        free(xml);
        EXPECT_LT(status, -1) << "a binding status, not the plain refusal";
        EXPECT_TRUE(has_error(0, c.reason)) << messages();
    }
}

}  // namespace
