// The conversion to release 12.2.1 from small configurations of release
// 12.2.0: DNS handling of the L2TP objects and remote-access groups, and
// the standard MIME content-type lists of the built-in proxy actions.
#include <cstdio>
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"
#include "proxy_rules_fixture.h"

namespace {

using proxy_rules::action;
using proxy_rules::actions;

const char *const kFrom = "12.2.0";
const char *const kTo = "12.2.1";
const std::string kActions = "/profile/proxy-action-list/proxy-action";

std::string lit(const std::string &value) {
    return value.find('\'') == std::string::npos ? "'" + value + "'" : "\"" + value + "\"";
}

std::string l2tp(const std::string &name, const std::string &dns) {
    return "<l2tp>" + el("name", escaped(name)) + "<enabled>1</enabled><bind-to-list/><ppp/>" + dns + "</l2tp>";
}
std::string ras_group(const std::string &name) {
    return "<ras-user-group>" + el("name", escaped(name)) +
           "<addr-mgmt>1</addr-mgmt><auth-domain>RADIUS</auth-domain><addr-grp-name>pool</addr-grp-name>"
           "<expiry>0</expiry><global-idle-timeout>0</global-idle-timeout></ras-user-group>";
}

// Mail settings whose content types hold one old rule.
std::string old_rule() { return "<rule><name>old</name><pattern>x/*</pattern><deny/></rule>"; }
std::string message_settings(const char *tag) {
    const std::string pop3 = tag == std::string("pop3")
                                 ? "<password><allow/></password><readonly>false</readonly><auth-enabled>true"
                                   "</auth-enabled>" +
                                       proxy_test::rules("auth") +
                                       "<masquerade><server-replies>false</server-replies></masquerade>"
                                 : "";
    return std::string("<") + tag + "><protocol><timeout>60</timeout>" + pop3 + "</protocol><message>" +
           proxy_test::rules("headers") + "<content-checking>" + proxy_test::rules("content-types", old_rule()) +
           proxy_test::rules("file-patterns") +
           "</content-checking><spam/><maximum-line-length>1000</maximum-line-length></message><anti-virus/>" +
           (tag == std::string("pop3") ? "<ips/>" : "") + "</" + tag + ">";
}
std::string smtp_settings() {
    std::string smtp = proxy_test::smtp();
    const std::string types = proxy_test::rules("content-types");
    smtp.replace(smtp.find(types), types.size(), proxy_test::rules("content-types", old_rule()));
    return smtp;
}

class Step1221Test : public ConversionTest {};

}  // namespace

TEST_F(Step1221Test, RemoteAccessObjectsManageDns) {
    struct row {
        const char *what;
        std::string l2tp_list;
        int l2tp_objects;
    } rows[] = {
        {"L2TP objects", el("l2tp-list", l2tp("a \"b\"", "<dns-mgmt>2</dns-mgmt>") + l2tp("plain", "")), 2},
        {"no L2TP list", "", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = r.l2tp_list + el("ras-user-group-list", ras_group("g1") + ras_group("it's"));
        ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/l2tp-list/l2tp[dns-mgmt=1]"), r.l2tp_objects);
        EXPECT_EQ(converted_count("/profile/l2tp-list/l2tp"), r.l2tp_objects);
        EXPECT_EQ(converted_count("/profile/ras-user-group-list/ras-user-group[dns-mgmt=1]"), 2);
    }
}

TEST_F(Step1221Test, BuiltInActionsTakeTheStandardMimeTypes) {
    const std::string http = proxy_rules::http();
    std::string http_with_rules = http;
    http_with_rules.replace(http_with_rules.find("<content-type/><cookies>"), 15,
                            "<content-type><rules>" + old_rule() + "<fallthrough><deny/></fallthrough></rules>"
                            "</content-type>");
    const std::string body = actions(
        action("HTTP-Client.Standard", 1, 4, http_with_rules, "client") +
        action("Explicit-Web.Standard", 1, 4, http, "client, EXPLICIT") + action("HTTP \"mine\"", 1, 0, http, "client") +
        action("HTTP-Server.Standard", 1, 4, http, "server") +
        action("SMTP-Incoming.Standard", 2, 4, smtp_settings(), "Incoming") +
        action("SMTP-Outgoing.Standard", 2, 4, smtp_settings(), "outgoing") +
        action("IMAP-Client.Standard", 19, 4, message_settings("imap"), "client") +
        action("POP3-Server.Standard", 10, 4, message_settings("pop3"), "server") +
        action("IMAP mine", 19, 0, message_settings("imap"), "client"));
    ASSERT_EQ(convert_body(kFrom, body, kTo), 0) << error_text();
    const char *const mail = "/message/content-checking/content-types/rule";
    struct row {
        std::string name, rules;
        int count;
        const char *last_match;  // the element of the last rule's match
    } rows[] = {
        {"HTTP-Client.Standard", "/http/response/header/content-type/rules/rule", 12, "string"},
        {"Explicit-Web.Standard", "/http/response/header/content-type/rules/rule", 12, "string"},
        {"HTTP \"mine\"", "/http/response/header/content-type/rules/rule", 0, nullptr},
        {"HTTP-Server.Standard", "/http/response/header/content-type/rules/rule", 0, nullptr},
        {"SMTP-Incoming.Standard", std::string("/smtp") + mail, 11, "string"},
        {"SMTP-Outgoing.Standard", std::string("/smtp") + mail, 1, nullptr},
        {"IMAP-Client.Standard", std::string("/imap") + mail, 11, "pattern"},
        {"POP3-Server.Standard", std::string("/pop3") + mail, 11, "pattern"},
        {"IMAP mine", std::string("/imap") + mail, 1, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string rules = kActions + "[proxy-name=" + lit(r.name) + "]" + r.rules;
        EXPECT_EQ(converted_count(rules), r.count);
        if (r.last_match == nullptr) continue;
        EXPECT_EQ(converted_count(rules + "[name='old']"), 0);
        EXPECT_EQ(converted_count(rules + "[allow and log='false']"), r.count);
        EXPECT_EQ(converted_text(rules + "[last()]/name"), "Missing or empty");
        EXPECT_EQ(converted_count(rules + "[last()]/" + r.last_match), 1);
        EXPECT_EQ(converted_text(rules + "[last()]/" + r.last_match), "");
        EXPECT_EQ(converted_text(rules + "[name='All video types']/pattern"), "video/*");
    }
    // The mail list opens with the locked types, switched off; the HTTP list
    // closes with the empty type, switched off.
    const std::string imap = kActions + "[proxy-name='IMAP-Client.Standard']/imap" + mail;
    EXPECT_EQ(converted_text(imap + "[1]/name"), "Quorvane application types");
    EXPECT_EQ(converted_text(imap + "[1]/string"), "application/x-quorvane-locked");
    EXPECT_EQ(converted_text(imap + "[1]/enabled"), "false");
    EXPECT_EQ(converted_count(imap + "/enabled"), 1);
    const std::string http_rules = kActions + "[proxy-name='HTTP-Client.Standard']/http/response/header/content-type/rules/rule";
    EXPECT_EQ(converted_text(http_rules + "[1]/string"), "application/x-rtsp-tunnelled");
    EXPECT_EQ(converted_text(http_rules + "[2]/pattern"), "application/*xml*");
    EXPECT_EQ(converted_text(http_rules + "[3]/name"), "All application types");
    EXPECT_EQ(converted_count(http_rules + "/enabled"), 1);
    EXPECT_EQ(converted_text(http_rules + "[12]/enabled"), "false");
    // The fallthrough stays; a ruleset made for the list lets the rest through.
    const std::string content_type = "/http/response/header/content-type/rules/fallthrough";
    EXPECT_EQ(converted_count(kActions + "[proxy-name='HTTP-Client.Standard']" + content_type + "/deny"), 1);
    EXPECT_EQ(converted_count(kActions + "[proxy-name='Explicit-Web.Standard']" + content_type + "/allow"), 1);
    EXPECT_EQ(converted_count(kActions + "[proxy-name='SMTP-Incoming.Standard']/smtp/message/content-checking/"
                                         "content-types/fallthrough/allow"),
              1);
}

TEST_F(Step1221Test, UndecodableSectionsFailTheStep) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"L2TP list", "<l2tp-list><l2tp><name>a</name><enabled>x</enabled></l2tp></l2tp-list>"},
        {"remote-access groups", "<ras-user-group-list><ras-user-group><name>g</name></ras-user-group>"
                                 "</ras-user-group-list>"},
        {"built-in action", actions("<proxy-action><proxy-name>M</proxy-name><property>4</property>"
                                    "<proxy-type>x</proxy-type></proxy-action>")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::remove(destination_.c_str());
        EXPECT_NE(convert_body(kFrom, r.body, kTo), 0);
        EXPECT_NE(error_text().find("The conversion step of release 12.2.1 failed"), std::string::npos)
            << error_text();
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}
