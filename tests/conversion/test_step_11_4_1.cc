// Conversions to 11.4.1: IPS monitor flags and the global IPS block, static
// NAT rules reached through SNAT aliases, the global application-control
// action, the directory domain named after its search base, the idle
// time-outs of the built-in services and a disabled DNS forwarding block.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "../core/policy_lists.h"
#include "conversion_fixture.h"

namespace {

// Holds an apostrophe and double quotes at once, which no single XPath 1.0 literal can carry.
// Elements with this name are therefore read back by position, as in ras-user-group[1] and
// sslvpn[2].
const char kQuoted[] = "O'Neil \"web\"";

// The name goes in without escaped(), unlike the names of policies, rules and aliases further
// down, so pass one free of markup characters.
std::string service(const std::string &name, int timeout) {
    return "<service>" + el("name", name) + "<idle-timeout>" + std::to_string(timeout) + "</idle-timeout></service>";
}

// What every source of these cases holds besides its own sections.
std::string base(const std::string &system_parameters = "", const std::string &aliases = "") {
    // Later checks lean on these values. The time-outs 180, 30 and 60 are all non-zero, so a "0"
    // read back proves a reset. The app action "Seen" keeps the step from adding its own "Global"
    // one. The application list must stay directly before the alias list, because one case below
    // cuts out the text between their two opening tags. Both arguments are spliced in as markup,
    // not escaped.
    return "<system-parameters>" + system_parameters + "</system-parameters><service-list>" + service("TCP", 180) +
           service("UDP", 30) + service("Any", 60) + "</service-list><app-action-list><app-action><name>Seen" +
           "</name><property>0</property><fallthrough>Allow</fallthrough></app-action></app-action-list>" +
           "<alias-list>" + aliases + "</alias-list>";
}

// A concrete policy naming `nat` (none for "") whose first destination
// alias is `target`.
std::string concrete_policy(const std::string &name, const std::string &nat = "", const std::string &target = "Any") {
    // A policy with nothing but a name is refused by the conversion, as
    // UndecodableListsFailTheConversion shows, so the fixed elements here fill out the rest. There
    // is no ips-monitor-enabled among them: where a converted entry has one, the step put it
    // there.
    return "<policy>" + el("name", escaped(name)) + "<from-alias-list><alias>Any</alias></from-alias-list>" +
           "<to-alias-list>" + el("alias", escaped(target)) + "</to-alias-list><service>TCP</service>" +
           "<firewall>1</firewall><user-firewall>0</user-firewall><qos-marking><marking-field>1</marking-field>" +
           "<marking-method><marking-type>0</marking-type></marking-method><priority-method>0</priority-method>" +
           "</qos-marking>" + (nat.empty() ? "" : el("nat", escaped(nat))) +
           "<using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable><log>0</log></policy>";
}

// An abstract policy with its one concrete entry "<name>-00", using `proxy`.
struct abs_def {
    // The cases fill this struct by position, as in {"Plain", "Without", "", true}, so the order
    // name, proxy, nat, monitor must hold. An empty `nat` leaves the policy-nat element out
    // altogether.
    std::string name, proxy, nat;
    // The flag as stored in the source, before the step works out its own value. Setting it where
    // no IPS is in use shows whether the step also turns flags off.
    bool monitor = false;
};
// Pass false for `entries` when the case writes its own policy list, as a second one would
// otherwise end up in the same body.
std::string abs_policies(const std::vector<abs_def> &defs, bool entries = true) {
    std::string abs, concrete;
    for (const abs_def &d : defs) {
        policy_lists::policy_def p;
        p.name = d.name;
        std::string text = policy_lists::abs_policy(p);
        // The 15 is the length of "<proxy></proxy>". The empty element has to be present in the
        // text from policy_lists: if find() came back with npos, replace() would throw
        // std::out_of_range.
        text.replace(text.find("<proxy></proxy>"), 15, el("proxy", escaped(d.proxy)));
        // The 26 covers the 21 characters of the opening tag and the 5 of "false". The closing tag
        // stays where it is.
        if (d.monitor)
            text.replace(text.find("<ips-monitor-enabled>false"), 26, "<ips-monitor-enabled>true");
        // Goes in just before the settings element, as a child of the policy itself, which is
        // where the static NAT cases read policy-nat back.
        if (!d.nat.empty()) text.insert(text.find("<settings>"), el("policy-nat", escaped(d.nat)));
        abs += text;
        // The entry names no NAT rule and has "Any" as its target, whatever `d.nat` says. Cases in
        // which the entry's own rule matters use nat_policy instead.
        concrete += concrete_policy(d.name + "-00");
    }
    return "<abs-policy-list>" + abs + "</abs-policy-list>" +
           (entries ? "<policy-list>" + concrete + "</policy-list>" : "");
}

// Here the switch is spelled "true" or "false", as in abstract policies, while concrete policies
// and the global IPS block use "1" and "0".
std::string proxy_action(const std::string &name, bool ips) {
    return "<proxy-action>" + el("proxy-name", escaped(name)) + "<http><ips><enabled>" + (ips ? "true" : "false") +
           "</enabled></ips></http></proxy-action>";
}

// Turns a name into an XPath literal by picking the quote it does not contain: web_server becomes
// 'web_server' and it's_x becomes "it's_x". The value may hold one kind of quote but not both.
std::string lit(const std::string &value) {
    return value.find('\'') == std::string::npos ? "'" + value + "'" : "\"" + value + "\"";
}

}  // namespace

// Throughout these cases a failed conversion shows as a non-zero convert_body and a
// converted_count of -1. That differs from 0, the count for a path that matches nothing in a file
// that was written.
class Step1141Test : public ConversionTest {};

// Both directions are covered. In the first row "O'Neil" is stored with a false flag and gains one
// from With-IPS, while "Plain" is stored with true and loses it, since the action Without has IPS
// off. The last row shows that a stored true also falls when the policy names no proxy action at
// all.
TEST_F(Step1141Test, ProxyActionIpsBecomesPolicyFlagsAndGlobalBlock) {
    struct row {
        const char *what;
        std::string body;
        // The two abstract values are "true" or "false", the two entry values "1" or "0".
        // `enabled` is the switch of the global block, which is on as soon as one policy uses an
        // action with IPS.
        const char *uses_abs, *other_abs, *uses_entry, *other_entry, *enabled;
    } rows[] = {
        {"a policy whose proxy action has IPS on",
         base() + "<proxy-action-list>" + proxy_action("With-IPS", true) + proxy_action("Without", false) +
             "</proxy-action-list>" + abs_policies({{"O'Neil", "With-IPS", ""}, {"Plain", "Without", "", true}}),
         "true", "false", "1", "0", "1"},
        {"no proxy action with IPS",
         base() + "<proxy-action-list>" + proxy_action("With-IPS", false) + "</proxy-action-list>" +
             abs_policies({{"O'Neil", "With-IPS", ""}, {"Plain", "", ""}}),
         "false", "false", "0", "0", "0"},
        {"no proxy actions at all", base() + abs_policies({{"O'Neil", "", "", true}, {"Plain", "", ""}}), "false",
         "false", "0", "0", "0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // ASSERT rather than EXPECT, because the reads below mean nothing without a converted
        // file. A failure here ends the whole test, so the remaining rows are not tried.
        ASSERT_EQ(0, convert_body("11.3", r.body, "11.4.1")) << error_text();
        // The name needs a double-quoted literal because of its apostrophe, and the same goes for
        // its entry "O'Neil-00" below.
        EXPECT_EQ(r.uses_abs, converted_text("/profile/abs-policy-list/abs-policy[name=\"O'Neil\"]/settings/"
                                             "ips-monitor-enabled"));
        EXPECT_EQ(r.other_abs,
                  converted_text("/profile/abs-policy-list/abs-policy[name='Plain']/settings/ips-monitor-enabled"));
        EXPECT_EQ(r.uses_entry, converted_text("/profile/policy-list/policy[name=\"O'Neil-00\"]/ips-monitor-enabled"));
        EXPECT_EQ(r.other_entry, converted_text("/profile/policy-list/policy[name='Plain-00']/ips-monitor-enabled"));
        // The source has no block of its own in these rows, so the step has to create one, and
        // just one, even where nothing uses IPS and the switch ends up "0".
        EXPECT_EQ(1, converted_count("/profile/system-parameters/ips"));
        EXPECT_EQ(r.enabled, converted_text("/profile/system-parameters/ips/enabled"));
        // The threat levels do not depend on the row: four of them drop and log, whether the block
        // is on or off, and "info" is the exception that allows without logging.
        for (const char *level : {"critical", "high", "medium", "low"}) {
            EXPECT_EQ("Drop", converted_text(std::string("/profile/system-parameters/ips/threat-level/") + level +
                                             "/action"));
            EXPECT_EQ("1", converted_text(std::string("/profile/system-parameters/ips/threat-level/") + level + "/log"));
        }
        EXPECT_EQ("Allow", converted_text("/profile/system-parameters/ips/threat-level/info/action"));
        EXPECT_EQ("0", converted_text("/profile/system-parameters/ips/threat-level/info/log"));
    }
}

// Policies sharing a name, beside ones of their own: a flag is asked of the
// whole name, so that one twin's flag answers for the other.
TEST_F(Step1141Test, PoliciesSharingANameGetTheirFlagsAsWritten) {
    // Both orders are run so that the outcome cannot hang on which twin the step meets first.
    for (bool first_uses : {true, false}) {
        SCOPED_TRACE(first_uses ? "the first twin uses IPS" : "the second twin uses IPS");
        // The stored flags are the opposite of what each policy's own proxy action would give.
        // With `first_uses` true, the first Twin uses Act but is stored false, and the second has
        // no proxy action but is stored true. "Own" and "Set" are stored the wrong way round too,
        // and since their names are not shared, they show that the step did run over this list.
        const std::string policies =
            abs_policies({{"Twin", first_uses ? "Act" : "", "", !first_uses}, {"Own", "Act", "", false},
                          {"Twin", first_uses ? "" : "Act", "", first_uses}, {"Set", "", "", true}});
        ASSERT_EQ(0, convert_body("11.3", base() + "<proxy-action-list>" + proxy_action("Act", true) +
                                              "</proxy-action-list>" + policies,
                                  "11.4.1"))
            << error_text();
        const std::string at = "/profile/abs-policy-list/abs-policy";
        // A flag already written under the shared name keeps both as stored.
        EXPECT_EQ(first_uses ? "false" : "true", converted_text("(" + at + "[name='Twin'])[1]/settings/ips-monitor-enabled"));
        // The parentheses gather the matches first, so [1] and [2] number the twins in document
        // order.
        EXPECT_EQ(first_uses ? "true" : "false", converted_text("(" + at + "[name='Twin'])[2]/settings/ips-monitor-enabled"));
        // An unshared name is worked out normally in the same file: "Own" goes from false to true
        // because of Act, and "Set" from true to false for want of a proxy action.
        EXPECT_EQ("true", converted_text(at + "[name='Own']/settings/ips-monitor-enabled"));
        EXPECT_EQ("false", converted_text(at + "[name='Set']/settings/ips-monitor-enabled"));
    }
}

// An IPS block already present stops this part of the step as a whole. The policy uses an action
// with IPS on, yet nothing is derived from it.
TEST_F(Step1141Test, ExistingIpsSettingsKeepPoliciesUntouched) {
    // The first argument of base() lands inside system-parameters, which is where the step looks
    // for the block. Its switch is "0", so a block rebuilt from the With-IPS action would show up
    // as "1".
    const std::string body = base("<ips><enabled>0</enabled><threat-level/></ips>") + "<proxy-action-list>" +
                             proxy_action("With-IPS", true) + "</proxy-action-list>" +
                             abs_policies({{"P", "With-IPS", ""}});
    ASSERT_EQ(0, convert_body("11.3", body, "11.4.1")) << error_text();
    EXPECT_EQ("false", converted_text("/profile/abs-policy-list/abs-policy[name='P']/settings/ips-monitor-enabled"));
    // concrete_policy writes no such element, so a count of 0 means the entries were passed over
    // too, not just given a "0".
    EXPECT_EQ(0, converted_count("/profile/policy-list/policy/ips-monitor-enabled"));
    EXPECT_EQ(1, converted_count("/profile/system-parameters/ips"));
    EXPECT_EQ("0", converted_text("/profile/system-parameters/ips/enabled"));
}

TEST_F(Step1141Test, UndecodableAbstractPolicyListFailsTheConversion) {
    // The property holds "x" instead of a number, and the list cannot be decoded. The error must
    // name the list, so that a reader knows where in the file to look.
    const std::string body = base() + "<abs-policy-list><abs-policy><name>P</name><property>x</property>"
                                      "</abs-policy></abs-policy-list>";
    EXPECT_NE(0, convert_body("11.3", body, "11.4.1"));
    EXPECT_NE(std::string::npos, error_text().find("ips failed in xml2c for abs-policy-list.")) << error_text();
    // A count of -1 and not 0: after the failure there is no converted profile to read.
    EXPECT_EQ(-1, converted_count("/profile"));
}

namespace {

// Builds a rule with a single member. The internal address is the same for every rule, so what
// tells rules apart is the name, type, property and the external address and interface. Property 2
// marks a rule still to be converted in these cases, and 0 one that is already plain.
std::string nat_rule(const std::string &name, int type, int property, const std::string &ext,
                     const std::string &interface) {
    return "<nat>" + el("name", escaped(name)) + el("property", std::to_string(property)) +
           el("type", std::to_string(type)) + "<nat-item><member><addr-type>1</addr-type>" +
           el("addr-name", "10.0.0.5") + el("ext-addr-name", ext) + el("interface", interface) +
           "</member></nat-item></nat>";
}

// The alias gets one member that holds an address directly. The cases can then tell whether a
// policy's target was rewritten by looking for that address or for an alias-name in its place. It
// has no property, so an alias with property 32 in the result was made by the step.
std::string address_alias(const std::string &name, const std::string &address, const std::string &interface) {
    return "<alias>" + el("name", escaped(name)) + "<alias-member-list><alias-member><type>1</type><user>Any</user>" +
           el("address", address) + el("interface", interface) + "</alias-member></alias-member-list></alias>";
}

// Same as concrete_policy, but the rule and the target have no defaults here and cannot be left
// out by mistake.
std::string nat_policy(const std::string &name, const std::string &nat, const std::string &target) {
    return concrete_policy(name, nat, target);
}

}  // namespace

TEST_F(Step1141Test, StaticNatRulesReachPoliciesThroughSnatAliases) {
    // The quotes in the name are deliberate input: the step has to find the target alias by a name
    // that would break a single-quoted lookup.
    const std::string target = "Dst 'x'";
    const std::string aliases = address_alias(target, "203.0.113.7", "External") +
                                address_alias("Other", "198.51.100.1", "Optional");
    struct row {
        const char *what;
        // When `abs_nat` is empty, the abstract policy names no rule and the check of its
        // policy-nat is skipped.
        std::string nat_list, extra_aliases, policies, abs_nat;
        const char *rule, *snat_alias, *snat_address, *target_first, *target_members;
    } rows[] = {
        {"type 7 with a dotted name", nat_rule("web.server", 7, 2, "203.0.113.7", "External"), "",
         nat_policy("P1", "web.server", target), "web.server", "web_server", "web_server.snat", "203.0.113.7",
         "web_server.snat", "0"},
        {"type 7 past an alias of the first name", nat_rule("web.server", 7, 2, "203.0.113.7", "External"),
         address_alias("web_server.snat", "192.0.2.1", "Any"), nat_policy("P1", "web.server", target), "web.server",
         "web_server", "web_server.snat.snat", "203.0.113.7", "web_server.snat.snat", "0"},
        {"type 1 takes the target's address", nat_rule("vip", 1, 2, "192.0.2.99", "Trusted"), "",
         nat_policy("P1", "vip", target), "vip", "vip", "vip.snat", "203.0.113.7", "vip.snat", "0"},
        {"a name with quotes, no abstract policy naming it",
         nat_rule(std::string("it's.") + "x", 7, 2, "203.0.113.7", "External"), "",
         nat_policy("P1", "it's.x", target), "", "it's_x", "it's_x.snat", "203.0.113.7", "it's_x.snat", "0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Called without entries, since the row brings its own concrete policies in the body
        // below.
        const std::string abs = abs_policies({{"A", "", r.abs_nat}}, false);
        const std::string body = base("", aliases + r.extra_aliases) + "<nat-list>" + r.nat_list + "</nat-list>" +
                                 abs + "<policy-list>" + r.policies +
                                 "</policy-list>";
        ASSERT_EQ(0, convert_body("11.3", body, "11.4.1")) << error_text();
        const std::string rule = "/profile/nat-list/nat[name=" + lit(r.rule) + "]";
        // Exactly one rule has the new name, so the rename did not leave a second copy under it.
        EXPECT_EQ(1, converted_count(rule));
        EXPECT_EQ("0", converted_text(rule + "/property"));
        EXPECT_EQ(r.rule, converted_text("/profile/policy-list/policy[name='P1']/nat"));
        if (!r.abs_nat.empty()) {
            EXPECT_EQ(r.rule, converted_text("/profile/abs-policy-list/abs-policy[name='A']/policy-nat"));
        }
        const std::string alias = "/profile/alias-list/alias[name=" + lit(r.snat_alias) + "]";
        // The value 32 sets the created alias apart from those of the source. Other cases count
        // aliases by it to see how many the step made.
        EXPECT_EQ("32", converted_text(alias + "/property"));
        EXPECT_EQ(r.snat_address, converted_text(alias + "/alias-member-list/alias-member[1]/address"));
        EXPECT_EQ("Any", converted_text(alias + "/alias-member-list/alias-member[1]/user"));
        const std::string dst = "/profile/alias-list/alias[name=\"Dst 'x'\"]/alias-member-list";
        // The first member must now refer to the SNAT alias by name. Together with the next check
        // this shows that the address was replaced and not merely joined by the reference.
        EXPECT_EQ(r.target_first, converted_text(dst + "/alias-member[1]/alias-name"));
        EXPECT_EQ(r.target_members, std::to_string(converted_count(dst + "/alias-member[address]")));
        // "Other" is not the target of any policy, so it has to come through with its one member.
        EXPECT_EQ(1, converted_count("/profile/alias-list/alias[name='Other']/alias-member-list/alias-member"));
    }
}

TEST_F(Step1141Test, StaticNatRulesLeftAlone) {
    const std::string aliases = address_alias("Dst", "203.0.113.7", "External");
    struct row {
        const char *what;
        std::string nat_list, policies;
    } rows[] = {
        {"some rule already plain",
         nat_rule("web.server", 7, 2, "203.0.113.7", "External") + nat_rule("old", 2, 0, "1.1.1.1", "External"),
         nat_policy("P1", "web.server", "Dst")},
        {"a rule of type 2", nat_rule("dyn.rule", 2, 2, "203.0.113.7", "External"), nat_policy("P1", "dyn.rule", "Dst")},
        {"a policy naming no rule that exists", nat_rule("web.server", 7, 2, "203.0.113.7", "External"),
         nat_policy("P1", "gone", "Dst")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = base("", aliases) + "<nat-list>" + r.nat_list + "</nat-list><policy-list>" +
                                 r.policies + "</policy-list>";
        ASSERT_EQ(0, convert_body("11.3", body, "11.4.1")) << error_text();
        // The source names have dots, so either underscore name turning up here would mean that a
        // rule was renamed after all.
        EXPECT_EQ(0, converted_count("/profile/nat-list/nat[name='web_server' or name='dyn_rule']"));
        EXPECT_EQ(0, converted_count("/profile/alias-list/alias[property=32]"));
        // The target must still hold its address directly. Had it been rewritten, it would refer
        // to an alias by name and have no address.
        EXPECT_EQ("203.0.113.7", converted_text("/profile/alias-list/alias[name='Dst']//address"));
    }
}

TEST_F(Step1141Test, TwoPoliciesNamingOneRuleConvertItOnce) {
    const std::string body = base("", address_alias("Dst", "203.0.113.7", "External") +
                                          address_alias("Dst2", "203.0.113.8", "External")) +
                             "<nat-list>" + nat_rule("web.server", 7, 2, "203.0.113.7", "External") +
                             "</nat-list><policy-list>" + nat_policy("P1", "web.server", "Dst") +
                             nat_policy("P2", "web.server", "Dst2") + "</policy-list>";
    ASSERT_EQ(0, convert_body("11.3", body, "11.4.1")) << error_text();
    EXPECT_EQ("web_server", converted_text("/profile/policy-list/policy[name='P1']/nat"));
    // The second policy gains nothing but the new rule name. It must not be left pointing at
    // web.server, which no longer exists.
    EXPECT_EQ("web_server", converted_text("/profile/policy-list/policy[name='P2']/nat"));
    // One alias for one rule, however many policies name it. The second target accordingly keeps
    // its own address, as checked next.
    EXPECT_EQ(1, converted_count("/profile/alias-list/alias[property=32]"));
    EXPECT_EQ("203.0.113.8", converted_text("/profile/alias-list/alias[name='Dst2']//address"));
}

// The rows also fix the order of the work. None of them has an alias "Dst", yet the first two fail
// with errors of their own, so the rule's property and the name of the new alias are dealt with
// before the target alias is looked up. The rule "w" has no dot, which keeps renaming out of the
// picture. In the first row w.snat and its two longer forms are taken, and the step gives up after
// those three.
TEST_F(Step1141Test, StaticNatFailures) {
    struct row {
        const char *what;
        std::string nat_list, aliases;
        const char *error;
    } rows[] = {
        {"every alias name taken", nat_rule("w", 7, 2, "203.0.113.7", "External"),
         address_alias("w.snat", "1.1.1.1", "Any") + address_alias("w.snat.snat", "1.1.1.1", "Any") +
             address_alias("w.snat.snat.snat", "1.1.1.1", "Any"),
         "Fail to create a alias name for static nat"},
        {"a rule without a property", "<nat><name>w</name><type>7</type></nat>", "",
         "Failed in SNAT when change property of nat."},
        {"a target alias that does not exist", nat_rule("w", 7, 2, "203.0.113.7", "External"), "",
         "Failed in add new alias to object alias in policy for static nat."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = base("", r.aliases) + "<nat-list>" + r.nat_list + "</nat-list><policy-list>" +
                                 nat_policy("P1", "w", "Dst") + "</policy-list>";
        // The policy always targets "Dst", which the third row relies on being absent.
        EXPECT_EQ(-1, convert_body("11.3", body, "11.4.1"));
        EXPECT_NE(std::string::npos, error_text().find(r.error)) << error_text();
        EXPECT_EQ(-1, converted_count("/profile"));
    }
}

// Without an action the file gets one list holding "Global", whether it held
// no list or an empty one.
TEST_F(Step1141Test, GlobalApplicationActionAddedOnlyWithoutActions) {
    const std::string with_actions = base();
    // The offset is used twice: to cut the list out, and then to insert an empty one at the same
    // place. That works because the text before it is unchanged by the cut.
    const size_t from = with_actions.find("<app-action-list>");
    const std::string without = std::string(with_actions).erase(from, with_actions.find("<alias-list>") - from);
    for (const std::string &body : {without, std::string(without).insert(from, "<app-action-list/>")}) {
        ASSERT_EQ(0, convert_body("11.3", body, "11.4.1")) << error_text();
        // In the second body an empty list already exists, so a count of 1 shows it was filled and
        // not followed by another.
        EXPECT_EQ(1, converted_count("/profile/app-action-list"));
        EXPECT_EQ(1, converted_count("/profile/app-action-list/app-action"));
        EXPECT_EQ("4", converted_text("/profile/app-action-list/app-action[name='Global']/property"));
        EXPECT_EQ("Allow", converted_text("/profile/app-action-list/app-action[name='Global']/fallthrough"));
    }

    // The counterpart: base() as it stands holds "Seen", and one action of whatever name is enough
    // for "Global" not to be added.
    ASSERT_EQ(0, convert_body("11.3", base(), "11.4.1")) << error_text();
    EXPECT_EQ(0, converted_count("/profile/app-action-list/app-action[name='Global']"));
    EXPECT_EQ(1, converted_count("/profile/app-action-list/app-action"));
}

namespace {

// The domain has the fixed name "Active Directory", which users, groups and SSL VPN objects refer
// to by text. The search base is the part that decides whether it gets a new name.
std::string directory(const std::string &search_base) {
    return "<auth-domain-list><auth-domain><name>Active Directory</name><type>3</type><ldap>" +
           el("search-base", search_base) + "</ldap></auth-domain></auth-domain-list>";
}

// Two users refer to the same domain on purpose, because the first and second items are checked
// separately after the rename.
std::string auth_group(const std::string &name) {
    std::string items;
    for (const char *user : {"u1", "u2"})
        items += std::string("<item><type>1</type>") + el("user-id", user) +
                 "<auth-domain>Active Directory</auth-domain></item>";
    return "<auth-group-list><auth-group>" + el("name", escaped(name)) + "<auth-group-item>" + items +
           "</auth-group-item></auth-group></auth-group-list>";
}

std::string ras_group(const std::string &name, const std::string &domain) {
    return "<ras-user-group>" + el("name", escaped(name)) + "<addr-mgmt>1</addr-mgmt>" + el("auth-domain", domain) +
           "<addr-grp-name>pool</addr-grp-name><expiry>0</expiry><global-idle-timeout>0</global-idle-timeout>" +
           "</ras-user-group>";
}

// An SSL VPN object authenticating against `domain`.
std::string sslvpn(const std::string &name, const std::string &domain) {
    return "<sslvpn>" + el("name", escaped(name)) +
           "<enable>1</enable><gateway><ip-domain-list><ip-domain>203.0.113.2</ip-domain></ip-domain-list>"
           "<port>443</port><mtu>1500</mtu><protocol>2</protocol><compression>0</compression>"
           "<reneg-datachannel>28800</reneg-datachannel></gateway><auth><dh>1</dh><hash>3</hash><cipher>5</cipher>"
           "<force-auth-reconnect>0</force-auth-reconnect>" +
           el("domain", escaped(domain)) + "<require-client-cert>1</require-client-cert></auth></sslvpn>";
}

}  // namespace

// The new name is made of the dc= components in their order, joined with dots:
// "cn=Users,dc=corp,dc=example" gives "corp.example", and the cn= part is ignored. Hyphens and
// underscores are kept. Components written DC= do not count, so such a domain keeps its old name
// just like one without components.
TEST_F(Step1141Test, DirectoryDomainNamedAfterItsSearchBase) {
    struct row {
        const char *what, *search_base, *domain;
    } rows[] = {
        {"lower-case components", "cn=Users,dc=corp,dc=example", "corp.example"},
        {"a component with marks", "ou=x,dc=my-corp_1,dc=example,dc=org", "my-corp_1.example.org"},
        {"upper-case components", "cn=Users,DC=corp,DC=example", "Active Directory"},
        {"no components", "cn=Users", "Active Directory"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = base() + directory(r.search_base) + auth_group(kQuoted) + "<ras-user-group-list>" +
                                 ras_group(kQuoted, "Active Directory") + ras_group("Local", "Firebox-DB") +
                                 "</ras-user-group-list>";
        ASSERT_EQ(0, convert_body("11.3", body, "11.4.1")) << error_text();
        // Read by position since the first group is named `kQuoted`. The second group uses
        // "Firebox-DB" and must keep it, which shows that only references to the renamed domain
        // are changed.
        EXPECT_EQ(r.domain, converted_text("/profile/ras-user-group-list/ras-user-group[1]/auth-domain"));
        EXPECT_EQ("Firebox-DB", converted_text("/profile/ras-user-group-list/ras-user-group[2]/auth-domain"));
        EXPECT_EQ(r.domain, converted_text("/profile/auth-domain-list/auth-domain/name"));
        const std::string group = "/profile/auth-group-list/auth-group/auth-group-item/item";
        // The first item takes the new name while the second is expected to keep "Active
        // Directory". In the last two rows both read the same, as nothing was renamed.
        EXPECT_EQ(r.domain, converted_text(group + "[1]/auth-domain"));
        EXPECT_EQ("Active Directory", converted_text(group + "[2]/auth-domain"));
    }
}

TEST_F(Step1141Test, SslvpnObjectsFollowTheDirectoryDomain) {
    struct row {
        const char *what, *search_base, *builtin;
    } rows[] = {
        {"a search base that names the domain", "cn=Users,dc=corp,dc=example", "corp.example"},
        {"a search base that names none", "cn=Users,DC=corp", "Active Directory"},
    };
    // Also found by position, for the same reason as above. This object authenticates against
    // another domain and so has to stay as written in both rows.
    const std::string other = "/profile/sslvpn-list/sslvpn[2]/auth/domain";
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        const std::string body = base() + directory(r.search_base) + "<sslvpn-list>" +
                                 sslvpn("SSL-VPN", "Active Directory") + sslvpn(kQuoted, "Firebox-DB") +
                                 "</sslvpn-list>";
        ASSERT_EQ(0, convert_body("11.3", body, "11.4.1")) << error_text();
        EXPECT_EQ(r.builtin, converted_text("/profile/sslvpn-list/sslvpn[name='SSL-VPN']/auth/domain"));
        EXPECT_EQ("Firebox-DB", converted_text(other));
        // The name has to survive being read and written again with both kinds of quotes intact,
        // and the enable switch checked next stands for the settings around the domain.
        EXPECT_EQ(kQuoted, converted_text("/profile/sslvpn-list/sslvpn[2]/name"));
        EXPECT_EQ("1", converted_text("/profile/sslvpn-list/sslvpn[name='SSL-VPN']/enable"));
        EXPECT_EQ(r.builtin, converted_text("/profile/auth-domain-list/auth-domain/name"));
    }
}

// Forwarding stays only where its switch is "1". An element without a switch is treated like a
// disabled one and removed, and a source without forwarding does not gain any.
TEST_F(Step1141Test, ServiceIdleTimeoutsAndDnsForwarding) {
    struct row {
        const char *what, *forwarding;
        int kept;
    } rows[] = {
        {"enabled forwarding stays", "<dns-forwarding><enabled>1</enabled></dns-forwarding>", 1},
        {"disabled forwarding goes", "<dns-forwarding><enabled>0</enabled></dns-forwarding>", 0},
        {"forwarding without a switch goes", "<dns-forwarding/>", 0},
        {"no forwarding", "", 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(0, convert_body("11.3", base(r.forwarding) + service("Other", 30), "11.4.1")) << error_text();
        EXPECT_EQ(r.kept, converted_count("/profile/system-parameters/dns-forwarding"));
        // The reset does not depend on the forwarding: in each row the values 180, 30 and 60 from
        // base() must all have become 0.
        for (const char *name : {"TCP", "UDP", "Any"})
            EXPECT_EQ("0", converted_text(std::string("/profile/service-list/service[name='") + name +
                                          "']/idle-timeout"));
    }
}

// The last two rows carry a directory whose search base names a domain, so the errors expected are
// those of the Active Directory part. The first needs no directory, as the IPS part already fails
// on a policy that has only a name.
TEST_F(Step1141Test, UndecodableListsFailTheConversion) {
    struct row {
        const char *what;
        std::string body, error;
    } rows[] = {
        {"a concrete policy list", base() + "<policy-list><policy><name>P</name></policy></policy-list>",
         "ips failed in xml2c for policy-list."},
        {"an authentication group list",
         base() + directory("dc=corp") + "<auth-group-list><auth-group><property>x</property></auth-group>" +
             "</auth-group-list>",
         "Failed in auth-group in Active Directory"},
        {"an SSL VPN list",
         base() + directory("dc=corp") + "<sslvpn-list><sslvpn><name>SSL-VPN</name><enable>x</enable></sslvpn>" +
             "</sslvpn-list>",
         "Failed in sslvpn in Active Directory"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(0, convert_body("11.3", r.body, "11.4.1"));
        EXPECT_NE(std::string::npos, error_text().find(r.error)) << error_text();
        EXPECT_EQ(-1, converted_count("/profile"));
    }
}

// Two limits on the new name are shown. "web.server" would become web_server, which another rule
// holds, so it gets web_server_1. The other name is 40 times "n" plus ".x", 42 characters in all,
// and comes out as 38 times "n", so the ending falls away.
TEST_F(Step1141Test, RenamedRuleTakesANameNoOtherRuleHas) {
    const std::string body = base("", address_alias("Dst", "203.0.113.7", "External")) + "<nat-list>" +
                             nat_rule("web.server", 7, 2, "203.0.113.7", "External") +
                             nat_rule("web_server", 2, 2, "198.51.100.9", "External") +
                             nat_rule(std::string(40, 'n') + ".x", 7, 2, "203.0.113.7", "External") +
                             "</nat-list><policy-list>" + nat_policy("P1", "web.server", "Dst") +
                             nat_policy("P2", std::string(40, 'n') + ".x", "Dst") + "</policy-list>";
    ASSERT_EQ(0, convert_body("11.3", body, "11.4.1")) << error_text();
    EXPECT_EQ("web_server_1", converted_text("/profile/policy-list/policy[name='P1']/nat"));
    // The rule that held the name first keeps its own external address. The SNAT alias is named
    // after the final rule name, web_server_1, not after the one that was taken.
    EXPECT_EQ("198.51.100.9", converted_text("/profile/nat-list/nat[name='web_server']//ext-addr-name"));
    EXPECT_EQ(1, converted_count("/profile/alias-list/alias[name='web_server_1.snat']"));
    EXPECT_EQ(std::string(38, 'n'), converted_text("/profile/policy-list/policy[name='P2']/nat"));
    EXPECT_EQ(1, converted_count("/profile/nat-list/nat[name='" + std::string(38, 'n') + "']"));
}

TEST_F(Step1141Test, MissingBuiltInServiceHasNothingToReset) {
    std::string body = base();
    const std::string any = service("Any", 60);
    // The text is found by building the same service again, so the time-out given here has to
    // match the 60 that base() uses.
    body.erase(body.find(any), any.size());
    ASSERT_EQ(0, convert_body("11.3", body, "11.4.1")) << error_text();
    EXPECT_EQ("0", converted_text("/profile/service-list/service[name='TCP']/idle-timeout"));
    // A missing service is neither an error nor created by the step, and the ones that exist are
    // still reset.
    EXPECT_EQ(0, converted_count("/profile/service-list/service[name='Any']"));
}
