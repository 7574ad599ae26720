// Release 12.0.0 through mgmtapi_conversion_main: each worker's objects read
// back from the written file, the models that get the stronger IPsec
// settings, PPTP taken out, and the failures that end the conversion.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../core/policy_lists.h"
#include "mgmtapi/conversion/releases_12/step_12_0_0.h"
#include "release_12_0_0_fixture.h"

namespace {

using release_12_0_0::actions;
using release_12_0_0::child_names;
using release_12_0_0::kActions;
using release_12_0_0::standard_action;

const std::string kServices = "/profile/service-list/service";
const std::string kProposals = "/profile/ipsec-proposal-list/ipsec-proposal";
const std::string kShared = "/profile/ike-action-list/ike-action[name='ike2_shared_action']";

std::string service(const std::string &name, const char *description = "stored") {
    return "<service>" + el("name", escaped(name)) + el("description", description) +
           "<property>0</property><service-item><member><type>1</type><protocol>6</protocol><server-port>1"
           "</server-port></member></service-item><idle-timeout>0</idle-timeout></service>";
}
std::string proposal(const std::string &name, const char *description = "stored") {
    return "<ipsec-proposal>" + el("name", escaped(name)) + el("description", description) +
           "<property>0</property><type>1</type><esp-transform><member><encryp-algm>3</encryp-algm>"
           "<auth-algm>2</auth-algm></member></esp-transform></ipsec-proposal>";
}
std::string transform(int dh, int encryption, int key, int auth, int prf, int lifetime = 8) {
    return "<member><auth-method>1</auth-method>" + el("dh-group", std::to_string(dh)) +
           el("encryp-algm", std::to_string(encryption)) + el("auth-algm", std::to_string(auth)) +
           el("prf-algm", std::to_string(prf)) + "<time-unit>1</time-unit>" + el("lifetime", std::to_string(lifetime)) +
           "<life-length>0</life-length>" + el("encryp-key-len", std::to_string(key)) + "</member>";
}
std::string shared_action(const std::string &transforms) {
    return "<ike-action-list><ike-action><name>ike2_shared_action</name><mode>1</mode><nat-t-config>"
           "<nat-t-enabled>1</nat-t-enabled><nat-t-keep-alive>20</nat-t-keep-alive><nat-t-from-port>4500</nat-t-from-port>"
           "<nat-t-to-port>4500</nat-t-to-port><nat-t-udp-checksum-enabled>0</nat-t-udp-checksum-enabled></nat-t-config><pfs>0</pfs><xauth>1</xauth><ike-transform>" +
           transforms + "</ike-transform></ike-action></ike-action-list>";
}
// The sections the IPsec cases need: a proposal list and the shared action.
std::string ipsec_sections(const std::string &proposals = proposal("ESP-AES128-SHA1"),
                           const std::string &transforms = transform(2, 5, 0, 2, 2)) {
    return "<ipsec-proposal-list>" + proposals + "</ipsec-proposal-list>" + shared_action(transforms);
}
std::string alias(const std::string &name, const std::string &members) {
    return "<alias>" + el("name", escaped(name)) + "<alias-member-list>" + members + "</alias-member-list></alias>";
}
std::string tuple(const std::string &user, const std::string &address = "Any", const std::string &interface = "Any") {
    return "<alias-member><type>1</type>" + el("user", escaped(user)) + el("address", escaped(address)) +
           el("interface", escaped(interface)) + "</alias-member>";
}
std::string alias_ref(const std::string &name) {
    return "<alias-member><type>2</type>" + el("alias-name", escaped(name)) + "</alias-member>";
}
// The PPTP settings beside the system sections the interface handler reads
// when it deletes an interface.
std::string pptp(int enabled) {
    return "<system-parameters><pptp>" + el("pptp-enabled", std::to_string(enabled)) +
           "<pptp-mppe-encryption-option>0</pptp-mppe-encryption-option></pptp><multi-wan><tcp-sticky-timer>0"
           "</tcp-sticky-timer><udp-sticky-timer>0</udp-sticky-timer><others-sticky-timer>0</others-sticky-timer>"
           "<failback-grace-period>0</failback-grace-period><algorithm>0</algorithm></multi-wan><monitord/><route/>"
           "</system-parameters>";
}
std::string user_group(const std::string &name, bool members) {
    return "<user-group>" + el("name", escaped(name)) +
           (members ? "<member-list><member>alice</member></member-list>" : "") + "</user-group>";
}
std::string auth_group(const std::string &name) {
    return "<auth-group>" + el("name", escaped(name)) +
           "<auth-group-item><item><type>1</type><membership-id>PPTP-Users</membership-id><auth-domain>Local"
           "</auth-domain></item></auth-group-item></auth-group>";
}
// The objects that served PPTP.
std::string pptp_objects(int enabled, const std::string &user_groups, const std::string &auth_groups,
                         const std::string &aliases) {
    return pptp(enabled) +
           "<ras-user-group-list><ras-user-group><name>PPTP-Users</name><addr-mgmt>1</addr-mgmt></ras-user-group>"
           "</ras-user-group-list><address-group-list><address-group><name>PPTP-Users_pool</name><property>0"
           "</property></address-group></address-group-list><interface-list><interface><name>PPTP</name>"
           "<property>4</property><if-item-list><item><item-type>3</item-type><if-name>ppp0</if-name></item>"
           "</if-item-list></interface></interface-list>" +
           policy_lists::lists({policy_lists::plain("Quorvane PPTP")}) + "<user-group-list>" +
           user_groups + "</user-group-list><auth-group-list>" + auth_groups + "</auth-group-list><alias-list>" +
           alias("PPTP", tuple("Any", "Any", "PPTP")) + aliases + "</alias-list>";
}

class Step1200Test : public ConversionTest {
protected:
    int convert_1200(const std::string &body, const char *model = nullptr) {
        return convert_body("11.12.2", actions() + body, "12.0.0", model);
    }
};

TEST_F(Step1200Test, HttpContentActionIsTheServerActionWithContentRules) {
    ASSERT_EQ(convert_1200(""), 0) << error_text();
    const std::string content = kActions + "[proxy-name='HTTP-Content.Standard']";
    ASSERT_EQ(converted_count(content), 1);
    EXPECT_EQ(converted_text(content + "/proxy-description"),
              "Quorvane recommended standard configuration for HTTP Content with logging enabled");
    EXPECT_EQ(converted_text(content + "/proxy-type-attr"), "server, CONTENT");
    EXPECT_EQ(converted_text(content + "/property"), "4");
    EXPECT_EQ(converted_text(content + "/http/deny-message"), "Denied");
    EXPECT_EQ(converted_count(content + "/http/trusted-hosts"), 0);
    const std::string rules = content + "/http/content-rules";
    EXPECT_EQ(child_names(converted_, rules), "fallthrough");
    EXPECT_EQ(child_names(converted_, rules + "/fallthrough"), "replace,log,content-actions");
    EXPECT_EQ(converted_text(rules + "/fallthrough/replace"), "HTTP-Server.Standard");
    EXPECT_EQ(converted_text(rules + "/fallthrough/log"), "true");
    EXPECT_EQ(child_names(converted_, rules + "/fallthrough/content-actions"), "dest-port,tls-dest-port");
    EXPECT_EQ(converted_text(rules + "/fallthrough/content-actions/dest-port"), "80");
    EXPECT_EQ(converted_text(rules + "/fallthrough/content-actions/tls-dest-port"), "443");
    EXPECT_EQ(converted_count(content + "/http/request/method/rules/rule"), 0);
    EXPECT_EQ(converted_count(content + "/http/request/header/authorization/rules/rule"), 0);
    EXPECT_EQ(converted_count(content + "/http/response/header/transfer-encoding/rules/rule[name='chunked']"), 0);
    EXPECT_EQ(converted_text(content + "/http/request/method/rules/fallthrough/deny"), "");
    // The server action keeps what the copy lost.
    const std::string server = kActions + "[proxy-name='HTTP-Server.Standard']";
    EXPECT_EQ(converted_count(server + "/http/trusted-hosts/rule"), 1);
    EXPECT_EQ(converted_count(server + "/http/request/method/rules/rule"), 2);
    EXPECT_EQ(converted_count(server + "/http/content-rules"), 0);
}

TEST_F(Step1200Test, NamedObjectsAreAddedOnce) {
    struct row {
        const char *what;
        std::string body;
        std::string xpath;
        int count;
        std::string field;
        const char *value;
    } rows[] = {
        {"HTTP content action present",
         standard_action("HTTP-Content.Standard", 1, "stored", release_12_0_0::http_settings()),
         kActions + "[proxy-name='HTTP-Content.Standard']", 1, "/proxy-type-attr", "stored"},
        {"IMAP-proxy added", "<service-list>" + service("HTTP") + "</service-list>", kServices + "[name='IMAP-proxy']",
         1, "/description", "Internet Message Access Protocol version 4"},
        {"IMAP-proxy present", "<service-list>" + service("IMAP-proxy") + "</service-list>",
         kServices + "[name='IMAP-proxy']", 1, "/description", "stored"},
        {"PIM added", "<service-list>" + service("HTTP") + "</service-list>", kServices + "[name='PIM']", 1,
         "/description", "Protocol Independent Multicast"},
        {"PIM present", "<service-list>" + service("PIM") + "</service-list>", kServices + "[name='PIM']", 1,
         "/description", "stored"},
        {"Any-Multicast interface added", "<interface-list/>", "/profile/interface-list/interface", 1, "/description",
         "Any Multicast Interface"},
        {"Any-Multicast interface present",
         "<interface-list><interface><name>Any-Multicast</name><description>stored</description></interface>"
         "</interface-list>",
         "/profile/interface-list/interface", 1, "/description", "stored"},
        {"Any-Multicast alias added", "<interface-list/><alias-list/>", "/profile/alias-list/alias", 1,
         "/alias-member-list/alias-member/interface", "Any-Multicast"},
        {"Any-Multicast alias present", "<interface-list/><alias-list>" + alias("Any-Multicast", tuple("u")) + "</alias-list>",
         "/profile/alias-list/alias", 1, "/alias-member-list/alias-member/user", "u"},
        {"no interface for the alias to name", "<alias-list/>", "/profile/alias-list/alias", 0, "/name", "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string &body = r.body;
        // The HTTP content case brings its own stored action.
        const bool content = body.rfind("<proxy-action>", 0) == 0;
        const int result = content ? convert_body("11.12.2", actions(body), "12.0.0") : convert_1200(body);
        ASSERT_EQ(result, 0) << error_text();
        EXPECT_EQ(converted_count(r.xpath), r.count);
        EXPECT_EQ(converted_text(r.xpath + r.field), r.value);
    }
}

TEST_F(Step1200Test, NewObjectsHoldTheirMembers) {
    ASSERT_EQ(convert_1200("<service-list>" + service("HTTP") + "</service-list><interface-list/><alias-list/>"), 0)
        << error_text();
    struct row {
        const char *name, *proxy_type, *protocol, *port;
    } rows[] = {{"IMAP-proxy", "IMAP", "6", "143"}, {"PIM", "", "103", "0"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string at = kServices + "[name='" + r.name + "']";
        EXPECT_EQ(converted_text(at + "/property"), "2");
        EXPECT_EQ(converted_count(at + "/proxy-type"), 1);
        EXPECT_EQ(converted_text(at + "/proxy-type"), r.proxy_type);
        EXPECT_EQ(converted_text(at + "/idle-timeout"), "0");
        EXPECT_EQ(child_names(converted_, at + "/service-item/member"), "type,protocol,server-port");
        EXPECT_EQ(converted_text(at + "/service-item/member/protocol"), r.protocol);
        EXPECT_EQ(converted_text(at + "/service-item/member/server-port"), r.port);
    }
    const std::string interface = "/profile/interface-list/interface[name='Any-Multicast']";
    EXPECT_EQ(child_names(converted_, interface), "name,description,property");
    EXPECT_EQ(converted_text(interface + "/property"), "4");
    const std::string alias_at = "/profile/alias-list/alias[name='Any-Multicast']";
    EXPECT_EQ(child_names(converted_, alias_at), "name,description,property,alias-member-list");
    EXPECT_EQ(converted_text(alias_at + "/description"), "All traffic associated with multicast protocols");
    EXPECT_EQ(converted_text(alias_at + "/property"), "4");
    EXPECT_EQ(converted_count(alias_at + "/alias-member-list/alias-member"), 1);
    const std::string member = alias_at + "/alias-member-list/alias-member";
    EXPECT_EQ(child_names(converted_, member), "type,user,address,interface");
    EXPECT_EQ(converted_text(member + "/user") + converted_text(member + "/address"), "AnyAny");
}

TEST_F(Step1200Test, ScanIntervalOneBecomesFour) {
    struct row {
        const char *stored;
        const char *converted;
    } rows[] = {{"<scan-interval>1</scan-interval>", "4"}, {"<scan-interval>2</scan-interval>", "2"}, {"", "<none>"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.stored);
        ASSERT_EQ(convert_1200(std::string("<gateway-wireless-controller><global-settings><gwc-enabled>0</gwc-enabled>") +
                               r.stored + "</global-settings></gateway-wireless-controller>"),
                  0)
            << error_text();
        EXPECT_EQ(converted_text("/profile/gateway-wireless-controller/global-settings/scan-interval"), r.converted);
    }
}

TEST_F(Step1200Test, OnlyNewerModelsGetTheStrongerIpsecSettings) {
    struct row {
        const char *model;
        bool stronger;
    } rows[] = {{nullptr, true}, {"M470", true}, {"ZRNT15", true}, {"zrnT10", true}, {"ZRNT10", false}, {"ZRNXTM545", false}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.model ? r.model : "<none>");
        ASSERT_EQ(convert_1200(ipsec_sections(), r.model), 0) << error_text();
        const int added = r.stronger ? 1 : 0;
        EXPECT_EQ(converted_count(kProposals + "[name='ESP-AES256-SHA256']"), added);
        EXPECT_EQ(converted_text(kProposals + "[name='ESP-AES128-SHA1']/description"), r.stronger ? "" : "stored");
        EXPECT_EQ(converted_count(kShared + "/ike-transform/member"), 1 + added);
        EXPECT_EQ(converted_text(kShared + "/ike-transform/member[1]/dh-group"), r.stronger ? "14" : "2");
    }
}

TEST_F(Step1200Test, ProposalsAreReplacedOrAppendedInFull) {
    ASSERT_EQ(convert_1200(ipsec_sections(proposal("ESP-AES128-SHA1") + proposal("it's \"mine\""))), 0) << error_text();
    EXPECT_EQ(converted_count(kProposals), 3);
    EXPECT_EQ(converted_text(kProposals + "[1]/name"), "ESP-AES128-SHA1");
    EXPECT_EQ(converted_text(kProposals + "[2]/description"), "stored");
    EXPECT_EQ(converted_text(kProposals + "[3]/name"), "ESP-AES256-SHA256");
    struct row {
        const char *name, *auth, *key;
    } rows[] = {{"ESP-AES256-SHA256", "5", "32"}, {"ESP-AES128-SHA1", "2", "16"}};
    for (const row &r : rows) {
        SCOPED_TRACE(r.name);
        const std::string at = kProposals + "[name='" + r.name + "']";
        EXPECT_EQ(child_names(converted_, at), "name,description,property,anti-replay-window,type,esp-transform");
        EXPECT_EQ(converted_text(at + "/property"), "2");
        EXPECT_EQ(converted_text(at + "/anti-replay-window"), "0");
        EXPECT_EQ(child_names(converted_, at + "/esp-transform/member"),
                  "encryp-algm,auth-algm,time-unit,lifetime,life-length,auth-key-length,encryp-key-length");
        EXPECT_EQ(converted_text(at + "/esp-transform/member/encryp-algm"), "12");
        EXPECT_EQ(converted_text(at + "/esp-transform/member/auth-algm"), r.auth);
        EXPECT_EQ(converted_text(at + "/esp-transform/member/lifetime"), "8");
        EXPECT_EQ(converted_text(at + "/esp-transform/member/encryp-key-length"), r.key);
    }
}

TEST_F(Step1200Test, SharedTransformIsAddedFirstOnce) {
    std::string eight;
    for (int i = 0; i < 8; ++i) eight += transform(2, 5, 0, 2, 2, 8 + i);
    struct row {
        const char *what;
        std::string transforms;
        int result, members;
        const char *first_lifetime;
    } rows[] = {
        {"another transform", transform(14, 7, 32, 4, 2), 0, 2, "24"},
        {"present with its own lifetime", transform(2, 5, 0, 2, 2) + transform(14, 7, 32, 4, 5, 99), 0, 2, "8"},
        {"seven others", eight.substr(0, eight.rfind("<member>")), 0, 8, "24"},
        {"eight others", eight, -1, -1, "<none>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        std::remove(destination_.c_str());
        ASSERT_EQ(convert_1200(ipsec_sections(proposal("ESP-AES128-SHA1"), r.transforms)), r.result) << error_text();
        EXPECT_EQ(converted_count(kShared + "/ike-transform/member"), r.members);
        EXPECT_EQ(converted_text(kShared + "/ike-transform/member[1]/lifetime"), r.first_lifetime);
    }
    ASSERT_EQ(convert_1200(ipsec_sections()), 0);
    EXPECT_EQ(child_names(converted_, kShared + "/ike-transform/member[1]"),
              "auth-method,dh-group,encryp-algm,encryp-key-len,auth-algm,prf-algm,time-unit,lifetime,life-length");
}

TEST_F(Step1200Test, DisabledPptpLeavesThePolicyAndGroups) {
    ASSERT_EQ(convert_1200(pptp_objects(0, user_group("PPTP-Users", true), auth_group("PPTP-Users"), "")), 0)
        << error_text();
    EXPECT_EQ(converted_count("/profile/system-parameters/pptp"), 0);
    EXPECT_EQ(converted_count("/profile/ras-user-group-list/ras-user-group"), 0);
    EXPECT_EQ(converted_count("/profile/address-group-list/address-group[name='PPTP-Users_pool']"), 0);
    EXPECT_EQ(converted_count("/profile/alias-list/alias[name='PPTP']"), 0);
    EXPECT_EQ(converted_count("/profile/interface-list/interface[name='PPTP']"), 0);
    EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[name='Quorvane PPTP']"), 1);
    EXPECT_EQ(converted_count("/profile/user-group-list/user-group[name='PPTP-Users']"), 1);
    EXPECT_EQ(converted_count("/profile/auth-group-list/auth-group[name='PPTP-Users']"), 1);
}

const std::string users = "/profile/user-group-list/user-group";
const std::string auths = "/profile/auth-group-list/auth-group";

TEST_F(Step1200Test, EnabledPptpRenamesOrDeletesItsUserGroups) {
    struct row {
        const char *what;
        std::string user_groups, auth_groups, aliases;
        const char *user_name, *auth_name;  // "<none>": deleted
        int aliases_renamed;
    } rows[] = {
        {"members", user_group("PPTP-Users", true), auth_group("PPTP-Users"), "", "PPTP-Users-Legacy",
         "PPTP-Users-Legacy.1", 0},
        {"no members, no alias", user_group("PPTP-Users", false), auth_group("PPTP-Users"), "", "<none>", "<none>", 0},
        {"an alias names the group", user_group("PPTP-Users", false), auth_group("PPTP-Users"),
         alias("it's \"remote\"", tuple("PPTP-Users") + tuple("other") + tuple("PPTP-Users", "Any-External")) +
             alias("second", tuple("PPTP-Users")),
         "PPTP-Users-Legacy", "PPTP-Users-Legacy.1", 3},
        {"members, no auth group", user_group("PPTP-Users", true), "", "", "PPTP-Users-Legacy", "<none>", 0},
        {"legacy name taken", user_group("PPTP-Users", true) + user_group("PPTP-Users-Legacy", false),
         auth_group("PPTP-Users"), alias("a", tuple("PPTP-Users")), "PPTP-Users-Legacy-2", "PPTP-Users-Legacy-2.1", 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_1200(pptp_objects(1, r.user_groups, r.auth_groups, r.aliases)), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/abs-policy-list/abs-policy[name='Quorvane PPTP']"), 0);
        EXPECT_EQ(converted_count(users + "[name='PPTP-Users']"), 0);
        EXPECT_EQ(converted_count(auths + "[name='PPTP-Users']"), 0);
        if (r.user_name != std::string("<none>")) {
            EXPECT_EQ(converted_count(users + "[name='" + std::string(r.user_name) + "']"), 1);
        } else {
            EXPECT_EQ(converted_count(users), 0);
        }
        EXPECT_EQ(converted_text(auths + "/name"), r.auth_name);
        if (r.auth_name != std::string("<none>")) {
            EXPECT_EQ(converted_text(auths + "/auth-group-item/item/membership-id"), r.user_name);
        }
        EXPECT_EQ(converted_count("/profile/alias-list/alias/alias-member-list/alias-member[user='PPTP-Users']"), 0);
        EXPECT_EQ(converted_count("/profile/alias-list/alias/alias-member-list/alias-member[user='" +
                                  std::string(r.auth_name) + "']"),
                  r.aliases_renamed);
        EXPECT_EQ(info_text().find("taken") != std::string::npos, r.user_name == std::string("PPTP-Users-Legacy-2"))
            << info_text();
    }
    // The name that was taken keeps its own group.
    EXPECT_EQ(converted_count(users + "[name='PPTP-Users-Legacy']"), 1);
}

TEST_F(Step1200Test, PptpAliasAndInterfaceStayWhileNamed) {
    struct row {
        const char *what;
        std::string aliases;
        int alias_kept, interface_kept;
    } rows[] = {
        {"nothing names them", "", 0, 0},
        {"an alias names the PPTP alias", alias("it's", alias_ref("PPTP")), 1, 1},
        {"an alias names the PPTP interface", alias("other", tuple("Any", "Any", "PPTP")), 0, 1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_1200(pptp_objects(0, "", "", r.aliases)), 0) << error_text();
        EXPECT_EQ(converted_count("/profile/alias-list/alias[name='PPTP']"), r.alias_kept);
        EXPECT_EQ(converted_count("/profile/interface-list/interface[name='PPTP']"), r.interface_kept);
    }
}

TEST_F(Step1200Test, FailuresEndTheConversion) {
    // Without the HTTP server action the step cannot make the content action;
    // without any proxy action there is nothing to make it from.
    write_source("11.12.2", "<proxy-action-list/>");
    EXPECT_EQ(convert("12.0.0"), -1);
    EXPECT_EQ(converted_count("/profile"), -1);
    write_source("11.12.2", "<service-list/>");
    EXPECT_EQ(convert("12.0.0"), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/proxy-action-list"), 0);
    EXPECT_EQ(converted_count("/profile/service-list/service"), 2);
    std::remove(destination_.c_str());
    // Model tables that cannot serve stop the step before any proposal.
    const std::string directory = conversion_temp_path("tables");
    std::filesystem::create_directories(directory);
    std::ofstream(directory + "/model-tables.txt") << "gav-scan-limit ZRNT15 1048576\n";
    setenv("MGMTAPI_MODEL_TABLES_DIR", directory.c_str(), 1);
    EXPECT_EQ(convert_1200(ipsec_sections(), "ZRNT10"), -1);
    EXPECT_NE(error_text(), "<none>");
    EXPECT_EQ(converted_count("/profile"), -1);
    std::filesystem::remove_all(directory);
}

TEST_F(Step1200Test, PutIpsecProposalStopsAtTheFirstTextThatFails) {
    ASSERT_EQ(convert_1200(ipsec_sections()), 0);
    // The writer takes its texts as a whole element each; a text that does
    // not decode stops the loop before anything after it is tried.
    const char *const texts[] = {"<ipsec-proposal><name>x</name></ipsec-proposal>", nullptr};
    EXPECT_NE(conversion::put_ipsec_proposal(0, texts, 1), 0);
    EXPECT_EQ(conversion::put_ipsec_proposal(0, texts, 0), 0);
}

}  // namespace
