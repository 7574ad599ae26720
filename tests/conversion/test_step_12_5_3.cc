// Release 12.5.3 through mgmtapi_conversion_main: the host-sensor policies
// gain the service's hosts as destinations, and IKE peers get address
// groups of their names.
#include <string>
#include <vector>

#include "../core/stored_policy_markup.h"
#include "conversion_fixture.h"

namespace {

const std::string kGroups = "/profile/address-group-list/address-group";

// The hosts the step adds, in order.
const std::vector<std::string> kHosts = {
    "eu.hzr-events.quorvane.com",  "na.hzr-events.quorvane.com",  "ap.hzr-events.quorvane.com",
    "na.hzr-agents.quorvane.com",  "eu.hzr-agents.quorvane.com",  "ap.hzr-agents.quorvane.com",
    "eu.hzr-updates.quorvane.com", "na.hzr-updates.quorvane.com", "ap.hzr-updates.quorvane.com",
    "na.hzr-console.quorvane.com",
};

// An abstract policy of `service` as its row stores it: its destinations
// an alias of its own whose members name address groups of one domain each.
struct stored_policy {
    // The four pieces belong to four different lists of the configuration and refer to each other
    // by name. A test has to place all of them in `sections`, or the policy names an alias or
    // group that is not there.
    std::string alias, groups, policy, entry;
};
// For the name web and one host, the alias is web.1.to and its group web.1.to.1.pcy. Names are put
// together unescaped and escaped once when written, so a name such as it's sensor can be passed in
// plainly.
stored_policy host_policy(const std::string &name, const std::string &service, const std::vector<std::string> &hosts) {
    stored_policy out;
    const std::string to = name + ".1.to";
    std::string members;
    for (size_t i = 0; i < hosts.size(); ++i) {
        // The numbering starts at 1 and follows the order of `hosts`, and the alias members are
        // written in that same order, which is what lets the tests compare destinations as a
        // sequence.
        const std::string group = to + "." + std::to_string(i + 1) + ".pcy";
        members += "<alias-member><type>1</type><user>Any</user>" + el("address", escaped(group)) +
                   "<interface>Any</interface></alias-member>";
        out.groups += "<address-group>" + el("name", escaped(group)) +
                      "<property>16</property><addr-group-member><member><type>8</type>" +
                      el("domain", escaped(hosts[i])) + "</member></addr-group-member></address-group>";
    }
    out.alias = "<alias>" + el("name", escaped(to)) + "<property>16</property>" +
                el("alias-member-list", members) + "</alias>";
    // The name and the alias are escaped here, before the call, as they are for stored::entry
    // below.
    out.policy = stored::policy(escaped(name), {"Any-Trusted"}, {escaped(to)});
    const std::string http = "<service>HTTP</service>";
    // Relies on stored::policy writing the service as HTTP: if that text were absent, find would
    // give npos and replace would throw std::out_of_range.
    out.policy.replace(out.policy.find(http), http.size(), el("service", service));
    out.entry = stored::entry(escaped(name) + "-00", "Any-Trusted", escaped(to));
    return out;
}

std::string ike_policy(const std::string &name, const std::string &peer, const std::string &extra = "",
                       int mask = 1, const std::string &identity = "<ip-addr>203.0.113.7</ip-addr>") {
    return "<ike-policy>" + el("name", escaped(name)) + extra + el("peer-addr", escaped(peer)) +
           "<ike-action>Phase1-Branch</ike-action><peer-auth>" + el("peer-auth-mask", std::to_string(mask)) +
           identity +
           "</peer-auth><local-cert><local-id-type>1</local-id-type><local-id-data>198.51.100.1</local-id-data>"
           "<local-if>External</local-if></local-cert><keep-alive-interval>30</keep-alive-interval>"
           "<keep-alive-max>3</keep-alive-max><dpd-enabled>1</dpd-enabled><dpd-max-failure>5</dpd-max-failure>"
           "<dpd-worry-metric>20</dpd-worry-metric><vpn-type>1</vpn-type><auto-start>1</auto-start></ike-policy>";
}

struct sections {
    std::string aliases, abs_policies, policies, ike_policies, groups;
};
// Writes all five list elements even when their contents are empty, because the step refuses a
// configuration without the abstract or IKE policy list. Tests of a list that is absent build
// their markup without this function.
std::string body(const sections &s) {
    return el("alias-list", s.aliases) + el("abs-policy-list", s.abs_policies) + el("policy-list", s.policies) +
           el("ike-policy-list", s.ike_policies) + el("address-group-list", s.groups);
}

}  // namespace

class Step1253Test : public ConversionTest {
protected:
    // The parameter is wrapped by body, so a test that uses this helper cannot leave a list out.
    int convert_1253(const sections &s) { return convert_body("12.5.2", body(s), "12.5.3"); }

    // The domains of an abstract policy's destinations in the converted
    // file, in order, through the alias and groups its row stores.
    std::vector<std::string> destinations(const std::string &policy) {
        // Follows the stored references one by one: the policy gives the alias, its members give
        // the group names, and each group gives its domain. The names go between double quotes, so
        // an apostrophe is fine but a double quote would break the path.
        const std::string alias = converted_text("/profile/abs-policy-list/abs-policy[name=\"" + policy +
                                                 "\"]/to-alias-list/alias");
        const std::string members = "/profile/alias-list/alias[name=\"" + alias + "\"]/alias-member-list/alias-member";
        std::vector<std::string> out;
        // XPath positions start at 1, hence the inclusive bound. With no converted file the count
        // is -1 and the result is empty.
        for (int i = 1; i <= converted_count(members); ++i) {
            const std::string group = converted_text(members + "[" + std::to_string(i) + "]/address");
            out.push_back(converted_text(kGroups + "[name=\"" + group + "\"]/addr-group-member/member/domain"));
        }
        return out;
    }
};

TEST_F(Step1253Test, HostSensorPoliciesGainTheMissingHostsInOrder) {
    // Taken out of their order in kHosts on purpose: the step must leave stored destinations where
    // they are and not sort them.
    const std::vector<std::string> three = {kHosts[9], kHosts[2], kHosts[5]};
    std::vector<std::string> after_three = three;
    // The expected list is the three as stored, followed by the other seven in the order of
    // kHosts, ten in all with none repeated.
    for (const std::string &host : kHosts)
        if (host != kHosts[9] && host != kHosts[2] && host != kHosts[5]) after_three.push_back(host);
    std::vector<std::string> with_other = {"other.example"};
    // The unrelated host stays in front and all ten are appended, which makes eleven destinations.
    with_other.insert(with_other.end(), kHosts.begin(), kHosts.end());
    struct row {
        const char *what;
        std::string name;
        std::vector<std::string> before, after;
    } rows[] = {
        {"another host only", "sensor", {"other.example"}, with_other},
        {"three hosts listed, a quote in the name", "it's sensor", three, after_three},
        {"every host listed", "all", kHosts, kHosts},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const stored_policy sensor = host_policy(r.name, "QV-HZR-Host-Sensor", r.before);
        // A policy of another service that names one of the same hosts. It shows that the step
        // goes by the service and not by the destinations.
        const stored_policy other = host_policy("web", "HTTP", {kHosts[0]});
        sections s;
        s.aliases = sensor.alias + other.alias;
        s.groups = sensor.groups + other.groups;
        s.abs_policies = sensor.policy + other.policy;
        s.policies = sensor.entry + other.entry;
        // Converting a complete set, sensor and web policy together, lets the checks below see
        // both what changed and what had to stay.
        ASSERT_EQ(convert_1253(s), 0) << error_text();
        EXPECT_EQ(destinations(r.name), r.after);
        EXPECT_EQ(destinations("web"), std::vector<std::string>{kHosts[0]});
        // The web policy's alias must still name its old group, not merely one with the same
        // domain.
        EXPECT_EQ(converted_text("/profile/alias-list/alias[name='web.1.to']/alias-member-list/alias-member/address"),
                  "web.1.to.1.pcy");
    }
}

// The rows cover who gets a group: a peer address and an IP identity do, while the peer Any and a
// user-domain-name identity do not. The same address met twice gives one group.
TEST_F(Step1253Test, IkePeersGetAddressGroupsOfTheirNames) {
    struct group {
        std::string name;
        int property;
        const char *member;  // the host element of its member
    };
    struct row {
        const char *what;
        std::string policies, groups;
        std::vector<group> expected;
        int total;
    } rows[] = {
        {"two policies of one peer, an identity equal to the peer",
         ike_policy("a", "203.0.113.9", "", 1, "<ip-addr>203.0.113.9</ip-addr>") +
             ike_policy("b", "203.0.113.9", "", 1, "<ip-addr>203.0.113.9</ip-addr>"),
         "",
         {{"203.0.113.9", 16, "host-ip-addr"}},
         1},
        {"a peer of Any, an identity of its own",
         ike_policy("a", "Any", "", 32, "<ip-addr>203.0.113.4</ip-addr>"),
         "",
         {{"203.0.113.4", 16, "host-ip-addr"}},
         1},
        {"property 128 and then one without it",
         ike_policy("a", "203.0.113.1", "<property>128</property>") +
             ike_policy("b", "203.0.113.2", "<property>0</property>", 4),
         "",
         {{"203.0.113.1", 128, "host-ip-addr"}, {"203.0.113.7", 128, "host-ip-addr"},
          {"203.0.113.2", 16, "host-ip-addr"}},
         3},
        {"an IPv6 peer", ike_policy("a", "2001:db8::1", "<addr-family>2</addr-family>", 2,
                                    "<user-domain-name>u@example.com</user-domain-name>"),
         "",
         {{"2001:db8::1", 16, "host-ip6-addr"}},
         1},
        {"a group of the name exists",
         ike_policy("a", "203.0.113.9", "", 1, "<ip-addr>203.0.113.9</ip-addr>"),
         stored::host_group("203.0.113.9", "10.0.0.1", 0),
         {{"203.0.113.9", 0, "host-ip-addr"}},
         1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Aliases and policies stay empty, so the groups in the result come from the IKE policies
        // or from the row itself.
        sections s;
        s.ike_policies = r.policies;
        s.groups = r.groups;
        ASSERT_EQ(convert_1253(s), 0) << error_text();
        EXPECT_EQ(converted_count(kGroups), r.total);
        for (const group &g : r.expected) {
            SCOPED_TRACE(g.name);
            const std::string at = kGroups + "[name=\"" + g.name + "\"]";
            // Exactly one group of the name may exist; a duplicate would also make the property
            // read next ambiguous.
            EXPECT_EQ(converted_count(at), 1);
            EXPECT_EQ(converted_text(at + "/property"), std::to_string(g.property));
            // The name of the element tells the address family: host-ip6-addr for the peer
            // 2001:db8::1, host-ip-addr for the others.
            EXPECT_EQ(converted_count(at + "/addr-group-member/member/" + g.member), 1);
        }
    }
    EXPECT_EQ(converted_text(kGroups + "/addr-group-member/member/host-ip-addr"), "10.0.0.1");
}

TEST_F(Step1253Test, AGroupThatCannotBeAddedEndsTheWalkAndIsReported) {
    // A domain identity is no host address: its group cannot be made.
    sections s;
    // Within policy a, the peer's group comes first and succeeds, then the identity fails. Policy
    // b is there to show that its peer, a perfectly usable address, is no longer reached.
    s.ike_policies = ike_policy("a", "203.0.113.1", "", 32, "<domain-name>it's.example</domain-name>") +
                     ike_policy("b", "203.0.113.2");
    // The conversion still succeeds: a group that cannot be added is a matter for the information
    // text, not an error.
    ASSERT_EQ(convert_1253(s), 0) << error_text();
    EXPECT_EQ(converted_count(kGroups), 1);
    EXPECT_EQ(converted_count(kGroups + "[name='203.0.113.1']"), 1);
    // The leading newline demands that the message starts a line of its own after earlier text.
    EXPECT_NE(info_text().find("\nThe address group it's.example of an IKE peer could not be added."),
              std::string::npos)
        << info_text();
}

TEST_F(Step1253Test, MissingOrBrokenListsStopTheConversion) {
    // Each body contains both required lists, one of them empty, so the failure comes from the
    // entry that does not decode and not from a list that is absent.
    struct row {
        const char *what;
        std::string body;
        const char *error;
    } rows[] = {
        {"an abstract policy that does not decode",
         el("abs-policy-list", "<abs-policy><name>x</name></abs-policy>") + el("ike-policy-list", ""),
         "ips failed in xml2c for abs-policy-list."},
        {"an IKE policy that does not decode",
         el("abs-policy-list", "") + el("ike-policy-list", "<ike-policy><name>a</name></ike-policy>"), nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(convert_body("12.5.2", r.body, "12.5.3"), 0);
        EXPECT_EQ(converted_count("/profile"), -1);
        // nullptr marks a row whose message is not checked; only the failure and the absent output
        // count there.
        if (r.error != nullptr) {
            EXPECT_EQ(error_text(), r.error);
        }
    }
}

TEST_F(Step1253Test, AMissingListIsNamed) {
    struct row {
        // `present` is the only list in the body, and `reason` must name the other one.
        const char *present, *reason;
    } rows[] = {
        {"ike-policy-list", "12.5.3: the configuration holds no abstract policy list; add /profile/abs-policy-list."},
        {"abs-policy-list", "12.5.3: the configuration holds no IKE policy list; add /profile/ike-policy-list."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.present);
        EXPECT_EQ(convert_body("12.5.2", el(r.present, ""), "12.5.3"), -1);
        EXPECT_EQ(error_text(), r.reason);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

TEST_F(Step1253Test, EmptyListsPass) {
    // sections{} still yields five empty list elements, so this differs from the test above, where
    // a list is absent and the step fails.
    ASSERT_EQ(convert_1253(sections{}), 0) << error_text();
    EXPECT_EQ(converted_count(kGroups), 0);
}

// A destination whose user names no auth group is reported, not dropped in
// silence.
TEST_F(Step1253Test, ADestinationWhoseUserNamesNoGroupIsReported) {
    stored_policy sensor = host_policy("sensor", "QV-HZR-Host-Sensor", {"other.example"});
    const std::string any = "<user>Any</user>";
    // Only the first user is replaced, which is enough because the policy was built with one host
    // and so has one alias member.
    sensor.alias.replace(sensor.alias.find(any), any.size(), "<user>nobody's group</user>");
    sections s;
    s.aliases = sensor.alias;
    s.groups = sensor.groups;
    s.abs_policies = sensor.policy;
    s.policies = sensor.entry;
    ASSERT_EQ(convert_1253(s), 0) << error_text();
    // other.example is gone with its member, and the ten hosts were added all the same, so the
    // loss does not stop the step.
    EXPECT_EQ(destinations("sensor"), kHosts);
    // The full text is compared, so this one loss must be the only thing reported, on the line
    // after the conversion heading.
    EXPECT_EQ(info_text(),
              "Converting configuration from version 12.5.2 to 12.5.3.\n"
              "The abstract policy 'sensor' lost its destination whose user 'nobody's group' names no "
              "authentication group.");
}
