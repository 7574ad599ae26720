// The standard IMAP proxy actions of release 12.0.0, read back from the
// converted file, and the fill helpers' refusals.
#include <string>
#include <vector>

#include "mgmtapi/conversion/releases_12/imap_standard_actions.h"
#include "release_12_0_0_fixture.h"

namespace {

using release_12_0_0::actions;
using release_12_0_0::child_names;
using release_12_0_0::kActions;
using release_12_0_0::standard_action;

// The order matters: entry i is compared with rule i + 1. Each entry serves as both the name and
// the pattern of its rule.
const char *const kHeaders[] = {
    "From:*", "To:*", "Cc:*", "Bcc:*", "Resent-To:*", "Received:*", "Resent-Cc:*", "Resent-Bcc:*",
    "Resent-Message-ID:*", "Resent-Reply-To:*", "Resent-From:*", "Resent-Date:*", "Message-ID:*", "In-Reply-To:*",
    "References:*", "Keywords:*", "Subject:*", "Comments:*", "Encrypted:*", "Date:*", "Reply-To:*",
    "MIME-Version:*", "Content-Type:*", "Content-Language:*", "Content-Length:*", "Content-Disposition:*",
    "Content-Transfer-Encoding:*", "Content-ID:*", "Content-Description:*", "Content-MD5:*", "Encoding:*",
    "Precedence:*", "Approved-By:*", "Status:*", "Priority:*", "Return-Receipt-To:*", "X-Quorvane-Spam-ID:*",
    "X-Quorvane-Mail-From:*", "X-Quorvane-Mail-Recipients:*", "X-Quorvane-Mail-Exception:*",
    "X-Quorvane-Spam-Score:*", "X-Quorvane-Mail-Client-IP:*", "X-Mailer:*",
};

// The name goes between single quotes, so it must not contain an apostrophe.
std::string action_at(const std::string &name) { return kActions + "[proxy-name='" + name + "']"; }

// A stored IMAP action the step must leave as it is.
std::string stored_imap(const std::string &name) {
    // The word "stored" is read back as proxy-type-attr and marks an action that was in the
    // source, since the step itself writes "client" or "server". The timeout of 5 and line length
    // of 10 also differ from the standard 60 and 1000.
    return standard_action(name, 19, "stored",
                           "<imap><protocol><timeout>5</timeout></protocol><message><headers><fallthrough><deny/>"
                           "</fallthrough></headers><content-checking><content-types><fallthrough><allow/>"
                           "</fallthrough></content-types><file-patterns><fallthrough><allow/></fallthrough>"
                           "</file-patterns></content-checking><spam/><maximum-line-length>10</maximum-line-length>"
                           "</message><anti-virus/></imap>");
}

class ImapStandardActionsTest : public ConversionTest {
protected:
    // Going from 11.12.2 to 12.0.0 takes the conversion across the release whose step adds the
    // actions.
    int convert_1200(const std::string &body) { return convert_body("11.12.2", body, "12.0.0"); }
};

// The source has no IMAP action, so what is read back was built by the step. The two actions
// differ in name, description and proxy-type-attr; the settings below are checked with the same
// values for both.
TEST_F(ImapStandardActionsTest, BothActionsHoldTheStandardSettingsInOrder) {
    ASSERT_EQ(convert_1200(actions()), 0) << error_text();
    struct side {
        const char *name, *attr;
    };
    for (const side &s : {side{"IMAP-Client", "client"}, side{"IMAP-Server", "server"}}) {
        SCOPED_TRACE(s.name);
        const std::string at = action_at(std::string(s.name) + ".Standard");
        // Exactly one is required: the paths below would otherwise match nothing, or match two
        // actions at once.
        ASSERT_EQ(converted_count(at), 1);
        EXPECT_EQ(converted_text(at + "/proxy-description"),
                  std::string("Quorvane recommended standard configuration for ") + s.name + " with logging enabled");
        // child_names joins the tags in document order, so this comparison fails on a missing,
        // extra or misplaced child. The same holds for the lists further down.
        EXPECT_EQ(child_names(converted_, at),
                  "proxy-name,proxy-description,property,proxy-type,proxy-type-attr,proxy-referenced,imap");
        // Property 4 marks both added actions alike, and 19 is the proxy type that stored_imap
        // uses too.
        EXPECT_EQ(converted_text(at + "/property"), "4");
        EXPECT_EQ(converted_text(at + "/proxy-type"), "19");
        EXPECT_EQ(converted_text(at + "/proxy-type-attr"), s.attr);
        EXPECT_EQ(converted_text(at + "/proxy-referenced"), "false");

        const std::string imap = at + "/imap";
        EXPECT_EQ(child_names(converted_, imap), "protocol,message,anti-virus,transaction");
        EXPECT_EQ(child_names(converted_, imap + "/protocol"), "timeout");
        EXPECT_EQ(converted_text(imap + "/protocol/timeout"), "60");
        EXPECT_EQ(child_names(converted_, imap + "/message"),
                  "maximum-line-length,spam,headers,content-checking,limits,format");
        EXPECT_EQ(converted_text(imap + "/message/maximum-line-length"), "1000");
        EXPECT_EQ(child_names(converted_, imap + "/transaction"), "allow,log");
        EXPECT_EQ(converted_text(imap + "/transaction/log"), "true");
        // Messages that break the limits or the format are denied and logged, whereas the
        // transaction element above is allowed and logged.
        for (const char *denied : {"limits", "format"}) {
            EXPECT_EQ(child_names(converted_, imap + "/message/" + denied), "deny,log") << denied;
            EXPECT_EQ(converted_text(imap + "/message/" + denied + "/log"), "true") << denied;
        }

        const std::string spam = imap + "/message/spam";
        EXPECT_EQ(child_names(converted_, spam),
                  "enabled,helper,confirmed,bulk,suspect,clean,not-scored,log-exception,exceptions");
        // Spam checking is switched off, yet its verdicts are still filled in, so the settings are
        // complete if someone enables it later.
        EXPECT_EQ(converted_text(spam + "/enabled"), "false");
        EXPECT_EQ(converted_text(spam + "/helper"), "ctspam");
        struct marked {
            const char *tag, *text;
        };
        // These three verdicts do not block the message: each carries a replacement text and is
        // logged.
        for (const marked &m : {marked{"confirmed", "***SPAM***"}, {"bulk", "***BULK***"}, {"suspect", "***SUSPECT***"}}) {
            EXPECT_EQ(converted_text(spam + "/" + m.tag + "/replace"), m.text);
            EXPECT_EQ(converted_text(spam + "/" + m.tag + "/log"), "true");
        }
        // Only the presence of allow and log is checked here, not the value of log.
        for (const char *allowed : {"clean", "not-scored", "log-exception"})
            EXPECT_EQ(child_names(converted_, spam + "/" + allowed), "allow,log") << allowed;
        // The child list of spam above already shows that exceptions exists, so an empty result
        // means that it has no entries.
        EXPECT_EQ(child_names(converted_, spam + "/exceptions"), "");

        const std::string headers = imap + "/message/headers";
        // 43 is the number of entries in kHeaders. A header added to the step has to be added to
        // the array and to this count. The assertion stops the test early, before 43 rules are
        // compared at wrong positions.
        ASSERT_EQ(converted_count(headers + "/rule"), 43);
        for (size_t i = 0; i < std::size(kHeaders); ++i) {
            // i counts from 0 and XPath from 1, so kHeaders[0], "From:*", is compared with
            // rule[1].
            const std::string rule = headers + "/rule[" + std::to_string(i + 1) + "]";
            EXPECT_EQ(child_names(converted_, rule), "name,pattern,allow,log") << i;
            EXPECT_EQ(converted_text(rule + "/name"), kHeaders[i]);
            EXPECT_EQ(converted_text(rule + "/pattern"), kHeaders[i]);
            EXPECT_EQ(converted_text(rule + "/log"), "false");
        }
        // A header that matches no rule is allowed and not logged either, so the fallthrough acts
        // like the rules.
        EXPECT_EQ(child_names(converted_, headers + "/fallthrough"), "allow,log");
        EXPECT_EQ(converted_text(headers + "/fallthrough/log"), "false");

        const std::string checking = imap + "/message/content-checking";
        EXPECT_EQ(child_names(converted_, checking), "deny-message,autodetect,content-types,file-patterns");
        const std::string deny = converted_text(checking + "/deny-message");
        // A result of 0 means that the message starts with this text; the rest of the wording is
        // left open.
        EXPECT_EQ(deny.rfind("The Quorvane Kelbryn that protects your network", 0), 0u);
        // The % markers are stored literally and not replaced during the conversion. The padding
        // before the colons is part of the text, so a change in spacing fails here.
        EXPECT_NE(deny.find("Action       : The Kelbryn %(action)% %(filename)%.%CRLF%Recovery     : "), std::string::npos);
        EXPECT_EQ(converted_text(checking + "/autodetect"), "true");
        struct rule_case {
            const char *list;
            int position;
            const char *name, *pattern;
        };
        // Samples from each list, including the first and the last rule. "Missing or empty" closes
        // both lists, at position 7 and at position 4, and its pattern is the empty text.
        for (const rule_case &r : {rule_case{"content-types", 1, "All text types:*", "text/*"},
                                   {"content-types", 6, "All encapsulated message types", "message/*"},
                                   {"content-types", 7, "Missing or empty", ""},
                                   {"file-patterns", 1, "Text files", "*.txt"},
                                   {"file-patterns", 3, "Excel spreadsheets", "*.xls"},
                                   {"file-patterns", 4, "Missing or empty", ""}}) {
            const std::string rule = checking + "/" + r.list + "/rule[" + std::to_string(r.position) + "]";
            EXPECT_EQ(converted_text(rule + "/name"), r.name) << rule;
            // The pattern element must be there even when its text is empty, so it is counted as
            // well as read.
            EXPECT_EQ(converted_count(rule + "/pattern"), 1) << rule;
            EXPECT_EQ(converted_text(rule + "/pattern"), r.pattern) << rule;
            EXPECT_EQ(child_names(converted_, rule), "name,pattern,allow,log") << rule;
        }
        // The two counts show that no rule follows the last sampled position of either list.
        EXPECT_EQ(converted_count(checking + "/content-types/rule"), 7);
        EXPECT_EQ(converted_count(checking + "/file-patterns/rule"), 4);

        const std::string av = imap + "/anti-virus";
        EXPECT_EQ(child_names(converted_, av), "enabled,virus-found,error,scan-limit,buffer-size");
        // As with spam, virus scanning is off while its actions and limits are already set.
        EXPECT_EQ(converted_text(av + "/enabled"), "false");
        EXPECT_EQ(child_names(converted_, av + "/virus-found"), "strip,log");
        EXPECT_EQ(child_names(converted_, av + "/error"), "strip,log");
        EXPECT_EQ(converted_text(av + "/scan-limit"), "1048576");
        EXPECT_EQ(converted_text(av + "/buffer-size"), "102400");
    }
}

// A stored action is neither replaced nor doubled. The two sides are not treated alike: a stored
// server action does not keep the client action from being added, but a stored client action keeps
// the server action from being added.
TEST_F(ImapStandardActionsTest, StoredActionsDecideWhatIsAdded) {
    struct row {
        const char *what;
        std::string more;
        int clients, servers;
        const char *client_attr, *server_attr;
    } rows[] = {
        {"neither", "", 1, 1, "client", "server"},
        // The client action's presence settles both: the server is not examined.
        {"the client only", stored_imap("IMAP-Client.Standard"), 1, 0, "stored", "<none>"},
        {"the server only", stored_imap("IMAP-Server.Standard"), 1, 1, "client", "stored"},
        {"both", stored_imap("IMAP-Client.Standard") + stored_imap("IMAP-Server.Standard"), 1, 1, "stored", "stored"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_1200(actions(r.more)), 0) << error_text();
        EXPECT_EQ(converted_count(action_at("IMAP-Client.Standard")), r.clients);
        EXPECT_EQ(converted_count(action_at("IMAP-Server.Standard")), r.servers);
        EXPECT_EQ(converted_text(action_at("IMAP-Client.Standard") + "/proxy-type-attr"), r.client_attr);
        EXPECT_EQ(converted_text(action_at("IMAP-Server.Standard") + "/proxy-type-attr"), r.server_attr);
    }
}

// Each helper must report -1 for a null part and not follow the pointer, so that a caller can pass
// the failure on.
TEST_F(ImapStandardActionsTest, FillHelpersRefuseAMissingPart) {
    EXPECT_EQ(conversion::set_imap_spam_defaults(nullptr), -1);
    EXPECT_EQ(conversion::add_imap_header_rules(nullptr), -1);
    EXPECT_EQ(conversion::set_imap_content_checking_defaults(nullptr), -1);
    EXPECT_EQ(conversion::set_imap_antivirus_defaults(nullptr), -1);
    // The braces zero the list, so its head is null before the calls and the last check can tell
    // whether a refused call linked a rule in.
    mgmt_list rules{};
    EXPECT_EQ(conversion::append_pattern_allow_rule(nullptr, "n", "p"), -1);
    // A rule needs its name, so a valid list alone is not enough.
    EXPECT_EQ(conversion::append_pattern_allow_rule(&rules, nullptr, "p"), -1);
    EXPECT_EQ(rules.head, nullptr);
}

}  // namespace
