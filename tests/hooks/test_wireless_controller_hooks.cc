// The gateway wireless controller: secrets stored enciphered and answered in
// clear by every road, policy domains kept free of deleted SSIDs and access
// points, and the built-in policy following the controller's switch.
#include <cstring>

#include "../core/policy_fixture.h"
#include "network_fixture.h"

namespace {

const char *const kController = "/profile/gateway-wireless-controller";
const char *const kAps = "/profile/gateway-wireless-controller/ap-list";
const char *const kSsids = "/profile/gateway-wireless-controller/ssid-list";
const char *const kSettings = "/profile/gateway-wireless-controller/global-settings";
const char *const kDomains = "/profile/gateway-wireless-controller/policy-domain-list";
const char *const kPolicy = "/profile/abs-policy-list/abs-policy[name='Quorvane Gateway Wireless Controller']";

// The two serials must differ, because policy domains refer to an access point by serial and not
// by name.
const char *const kSerialA = "SERIALAAAAAAA";
const char *const kSerialB = "SERIALBBBBBBB";

// An empty password leaves the element out rather than writing an empty one, so the access point
// then has no secret at all.
std::string ap(const std::string &name, const std::string &serial, const std::string &password = "") {
    return "<ap>" + el("name", name) + "<model>1</model>" + el("serial", serial) + "<intf-type>2</intf-type>" +
           (password.empty() ? std::string() : el("password", password)) + "</ap>";
}

// An access point with both radios, which policy domains may name.
std::string ap_with_radios(const std::string &name, const std::string &serial) {
    // Both radios share this content, since the tests tell them apart by the names used in the
    // domains.
    const std::string radio = "<band-class>2</band-class><mode>0</mode><channel-ht-mode>2</channel-ht-mode>"
                              "<extension-channel>1</extension-channel><channel>0</channel>";
    std::string xml = ap(name, serial);
    // The closing tag "</ap>" is five characters long, so size() - 5 is the position just before
    // it and the radios become the last children. A change to how ap ends its text has to be
    // matched here.
    return xml.insert(xml.size() - 5, "<radio1>" + radio + "</radio1><radio2>" + radio + "</radio2>");
}

// The name is escaped, which allows one such as "it's". The secrets are inserted as they are, so
// callers must pass finished XML elements, usually from ssid_secrets.
std::string ssid(const std::string &name, const std::string &secrets = "") {
    return "<ssid>" + el("name", escaped(name)) + "<vlan-id>1</vlan-id>" + secrets + "</ssid>";
}

std::string ssid_secrets(const std::string &passphrase, const std::string &radius, const std::string &accounting) {
    return el("passphrase", passphrase) + el("radius-secret", radius) + el("radius-acct-secret", accounting);
}

// An empty passphrase leaves its element out, so settings(0) and settings(1) change the switch
// without bringing a secret.
std::string settings(int enabled, const std::string &passphrase = "") {
    return "<global-settings>" + el("gwc-enabled", std::to_string(enabled)) +
           (passphrase.empty() ? std::string() : el("global-passphrase", passphrase)) + "</global-settings>";
}

// A policy domain serving an SSID on the given radios ("serial/radio");
// `with_list` false leaves out its ap-list.
std::string domain(const std::string &ssid_name, const std::vector<std::string> &radios, bool with_list = true) {
    std::string xml = "<policy-domain>" + el("ssid-name", escaped(ssid_name));
    if (with_list) {
        // An empty list of radios still writes an empty ap-list, which is a different case from
        // with_list being false.
        xml += "<ap-list>";
        for (const std::string &radio : radios) {
            // Each entry splits at its first slash: "SERIALAAAAAAA/radio1" has cut 13, giving that
            // serial and "radio1". The slash is required. Without it cut is npos, cut + 1 wraps to
            // 0, and the whole text lands in both fields.
            size_t cut = radio.find('/');
            xml += "<ap>" + el("ap-serial", radio.substr(0, cut)) + el("ap-radio", radio.substr(cut + 1)) + "</ap>";
        }
        xml += "</ap-list>";
    }
    return xml + "</policy-domain>";
}

std::string section(const std::string &inner) {
    return "<gateway-wireless-controller>" + inner + "</gateway-wireless-controller>";
}

class WirelessControllerTest : public NetworkHookTest {
protected:
    // The controller section stored as given (no hook ran on it), beside the
    // aliases, services and policies of a small configuration.
    void open_controller(const std::string &inner, const std::string &abs_policies = "") {
        policy_fixture::lists l;
        // Switching the controller on adds a policy that refers to this service, so it has to be
        // defined beforehand.
        l.services = "<service><name>QV-Gateway-Wireless-Controller</name><idle-timeout>0</idle-timeout></service>";
        l.abs_policies = abs_policies;
        std::string config = config_with(policy_fixture::configuration(l));
        const std::string empty = "<gateway-wireless-controller/>";
        // The section replaces the empty element of the fixture's configuration. That element must
        // appear in exactly this form, because replace throws std::out_of_range when find returns
        // npos.
        config.replace(config.find(empty), empty.size(), section(inner));
        // A failed ASSERT returns only from this helper. The failure is recorded, but the calling
        // test carries on.
        ASSERT_EQ(start(config), 0);
        // Errors from starting up are dropped, so messages() later shows those of the test's own
        // calls.
        mgmtapi_free_errs(0);
    }
    // The stored text, as no row answers it.
    std::string text(const std::string &xpath) { return take(_mgmtapi_get_direct(0, (xpath + "/text()").c_str())); }
    // As a member it lasts for the whole test, covering every configuration that a loop opens in
    // turn.
    cipher_scope cipher_;
};

// All three lists exist but are empty, and the switch is off. A write to any of them, or to the
// settings, therefore finds its parent in place.
const std::string kEmptyLists = "<ap-list/><ssid-list/><policy-domain-list/>" + settings(0);

// Each road a secret can take into the section: the stored form is the
// enciphered one, and the read of the section answers the secret.
TEST_F(WirelessControllerTest, SecretsAreStoredEncipheredAndAnsweredInClearByEveryRoad) {
    // These are the paths for updating one item. The names must match the items stored by the
    // update cases.
    const std::string a1 = std::string(kAps) + "/ap[name='a1']";
    const std::string s1 = std::string(kSsids) + "/ssid[name='s1']";
    // Each case gives the content to start from, the call to make and its target. The same secrets
    // thus arrive through an item, a whole list or the controller.
    struct {
        const char *what;
        std::string stored;  // the section's content before the write
        bool add;
        std::string xpath, xml;
    } cases[] = {
        {"ap added at its list", kEmptyLists, true, kAps, ap("a1", kSerialA, "pw")},
        {"ap updated at its XPath", "<ap-list>" + ap("a1", kSerialA) + "</ap-list>", false, a1,
         ap("a1", kSerialA, "pw")},
        {"ap list updated whole", kEmptyLists, false, kAps, "<ap-list>" + ap("a1", kSerialA, "pw") + "</ap-list>"},
        {"ap list added at the controller", "", true, kController,
         "<ap-list>" + ap("a1", kSerialA, "pw") + "</ap-list>"},
        {"ssid added at its list", kEmptyLists, true, kSsids, ssid("s1", ssid_secrets("pp", "rs", "ra"))},
        {"ssid updated at its XPath", "<ssid-list>" + ssid("s1") + "</ssid-list>", false, s1,
         ssid("s1", ssid_secrets("pp", "rs", "ra"))},
        {"ssid list updated whole", kEmptyLists, false, kSsids,
         "<ssid-list>" + ssid("s1", ssid_secrets("pp", "rs", "ra")) + "</ssid-list>"},
        {"settings updated", kEmptyLists, false, kSettings, settings(0, "gp")},
        {"settings added at the controller", "", true, kController, settings(0, "gp")},
    };
    // The first path is relative to the controller and finds the stored text. The second starts at
    // the root of the answer, which is the controller element itself.
    struct secret {
        const char *stored_at, *answered_at, *clear;
    } secrets[] = {
        {"/ap-list/ap[name='a1']/password", "/gateway-wireless-controller/ap-list/ap[name='a1']/password", "pw"},
        {"/ssid-list/ssid[name='s1']/passphrase", "/gateway-wireless-controller/ssid-list/ssid[name='s1']/passphrase",
         "pp"},
        {"/ssid-list/ssid[name='s1']/radius-secret",
         "/gateway-wireless-controller/ssid-list/ssid[name='s1']/radius-secret", "rs"},
        {"/ssid-list/ssid[name='s1']/radius-acct-secret",
         "/gateway-wireless-controller/ssid-list/ssid[name='s1']/radius-acct-secret", "ra"},
        {"/global-settings/global-passphrase", "/gateway-wireless-controller/global-settings/global-passphrase", "gp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_controller(c.stored);
        ASSERT_EQ(c.add ? mgmtapi_add(0, c.xpath.c_str(), c.xml.c_str(), -1)
                        : mgmtapi_update(0, c.xpath.c_str(), c.xml.c_str()),
                  0)
            << messages();
        // One read of the whole section serves all the comparisons, so a secret must be in clear
        // even when its parent was not asked for by itself.
        const std::string answer = read(kController);
        // Secrets the case did not write are skipped, so this count keeps a case from passing with
        // nothing checked. An access point case finds one secret and an SSID case finds three.
        int written = 0;
        for (const auto &s : secrets) {
            const std::string at = std::string(kController) + s.stored_at;
            if (count(at) == 0) continue;
            ++written;
            SCOPED_TRACE(s.stored_at);
            // The direct read must give the enciphered form while the answer gives the clear one.
            // Checking both catches a secret stored in clear as well as one never deciphered.
            EXPECT_EQ(text(at), enciphered(s.clear));
            EXPECT_EQ(value_in(answer, s.answered_at), s.clear) << answer;
        }
        EXPECT_GT(written, 0);
        mgmtapi_close(0);
    }
}

// The controller added whole at the profile (no schema covers the whole
// section, so unvalidated, as a configuration is restored) hands each row
// its list.
TEST_F(WirelessControllerTest, TheControllerAddedWholeStoresItsSecretsEnciphered) {
    open_controller(kEmptyLists);
    setenv("SKIP_VALIDATION", "1", 1);
    // All five secrets go in through a single call, so every list in the section has to be handled
    // during one add.
    const std::string xml = section("<ap-list>" + ap("a1", kSerialA, "pw") + "</ap-list><ssid-list>" +
                                    ssid("s1", ssid_secrets("pp", "rs", "ra")) + "</ssid-list><policy-domain-list/>" +
                                    settings(0, "gp"));
    ASSERT_EQ(mgmtapi_add(0, "/profile", xml.c_str(), -1), 0) << messages();
    // The configuration already holds a controller with an empty ap-list. The predicate selects
    // the one that has an access point, which is the one just added.
    const std::string added = std::string(kController) + "[ap-list/ap]";
    EXPECT_EQ(text(added + "/ap-list/ap/password"), enciphered("pw"));
    EXPECT_EQ(text(added + "/ssid-list/ssid/passphrase"), enciphered("pp"));
    EXPECT_EQ(text(added + "/ssid-list/ssid/radius-secret"), enciphered("rs"));
    EXPECT_EQ(text(added + "/ssid-list/ssid/radius-acct-secret"), enciphered("ra"));
    EXPECT_EQ(text(added + "/global-settings/global-passphrase"), enciphered("gp"));
    // The angle brackets make this match an element whose whole content is pw, so the two letters
    // inside some longer text do not count.
    EXPECT_EQ(change_log().find(">pw<"), std::string::npos) << "the log holds the stored form only";
}

TEST_F(WirelessControllerTest, ReadsAnswerTheItemsOrListsSelectedAndNothingForAField) {
    // The secrets are enciphered here by hand because open_controller stores its text without
    // running a hook. The second access point and SSID have none, so the reads also cover items
    // without a secret.
    open_controller("<ap-list>" + ap("a1", kSerialA, enciphered("pw")) + ap("a2", kSerialB) + "</ap-list><ssid-list>" +
                    ssid("s1", el("passphrase", enciphered("pp"))) + ssid("s2") + "</ssid-list><policy-domain-list>" +
                    domain("s1", {std::string(kSerialA) + "/1"}) + "</policy-domain-list>" + settings(1));
    const std::string one_ap = read((std::string(kAps) + "/ap[name='a1']").c_str());
    EXPECT_EQ(value_in(one_ap, "/ap/password"), "pw") << one_ap;
    // The answer must have the one access point as its root, without the surrounding list.
    EXPECT_EQ(value_in(one_ap, "count(/ap)"), "1");
    // The path selects two items, which are answered side by side. XML allows only one root
    // element, so they are wrapped in r before being queried.
    const std::string both = "<r>" + read((std::string(kAps) + "/ap").c_str()) + "</r>";
    EXPECT_EQ(value_in(both, "count(/r/ap)"), "2") << both;
    EXPECT_EQ(value_in(both, "/r/ap[name='a1']/password"), "pw") << both;
    const std::string one_ssid = read((std::string(kSsids) + "/ssid[name='s1']").c_str());
    EXPECT_EQ(value_in(one_ssid, "/ssid/passphrase"), "pp") << one_ssid;
    const std::string ssids = read(kSsids);
    EXPECT_EQ(value_in(ssids, "count(/ssid-list/ssid)"), "2") << ssids;
    EXPECT_EQ(value_in(ssids, "/ssid-list/ssid[name='s1']/passphrase"), "pp");
    // The settings and the domain list are answered as whole elements too, although neither holds
    // a secret here.
    EXPECT_EQ(value_in(read(kSettings), "/global-settings/gwc-enabled"), "1");
    EXPECT_EQ(value_in(read(kDomains), "/policy-domain-list/policy-domain/ssid-name"), "s1");
    // A field is not an item: its stored form is never answered.
    EXPECT_EQ(read((std::string(kAps) + "/ap[name='a1']/password").c_str()), "<null>");
    EXPECT_EQ(read((std::string(kSsids) + "/ssid[name='s1']/passphrase").c_str()), "<null>");
    // The rule covers plain fields as well: the switch is no secret, yet asking for it alone
    // answers nothing.
    EXPECT_EQ(read((std::string(kSettings) + "/gwc-enabled").c_str()), "<null>");
}

// A secret the cipher refuses, or whose stored form would not fit, refuses
// the write, leaves nothing behind and is never named.
TEST_F(WirelessControllerTest, ASecretThatCannotBeStoredRefusesTheWriteWithoutTraceOrEcho) {
    // In the SSID case only the last of three secrets is refused, so the two before it must not
    // stay behind. The final case uses 188 characters, a length that does not fit once enciphered.
    struct {
        const char *what, *xpath;
        bool add;
        std::string xml;
    } cases[] = {
        {"ap password", kAps, true, ap("a1", kSerialA, "refused-pw")},
        {"ssid accounting secret", kSsids, true, ssid("s1", ssid_secrets("pp", "rs", "refused-ra"))},
        {"global passphrase", kSettings, false, settings(0, "refused-gp")},
        {"too long when enciphered", kAps, true, ap("a1", kSerialA, std::string(188, 'x'))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_controller(kEmptyLists);
        // The macro wraps whichever call the case asks for, so adds and updates are held to the
        // same rule.
        EXPECT_REFUSED_WITHOUT_TRACE(c.add ? mgmtapi_add(0, c.xpath, c.xml.c_str(), -1)
                                           : mgmtapi_update(0, c.xpath, c.xml.c_str()));
        const std::string all = messages();
        // Some message is required, otherwise the two searches below would pass on empty text.
        EXPECT_FALSE(all.empty());
        // The refused secrets share the prefix "refused-", so one search covers all three.
        EXPECT_EQ(all.find("refused-"), std::string::npos) << all;
        // Eight letters are enough to notice even a shortened echo of the long password.
        EXPECT_EQ(all.find("xxxxxxxx"), std::string::npos) << all;
        mgmtapi_close(0);
    }
}

class AccessPointDelete : public WirelessControllerTest {
protected:
    // Both access points have their radios, and an empty SSID list follows. Tests append the
    // domain list and the settings to complete the section.
    const std::string aps_ = "<ap-list>" + ap_with_radios("a", kSerialA) + ap_with_radios("b", kSerialB) +
                             "</ap-list><ssid-list/>";
    // The access point is addressed by name although the domains hold its serial, so the delete
    // has to find the serial before the element is gone.
    const std::string a_ = std::string(kAps) + "/ap[name='a']";
    // This counts the ap entries of one domain. It gives 0 both for an empty ap-list and for a
    // missing one, so tests that care count the list element separately.
    std::string radios(const char *ssid_name) {
        return std::to_string(count(std::string(kDomains) + "/policy-domain[ssid-name='" + ssid_name + "']/ap-list/ap"));
    }
    // This counts across all domains, and an access point serving one domain with two radios adds
    // two.
    int serial_entries(const char *serial) {
        return count(std::string(kDomains) + "/policy-domain/ap-list/ap[ap-serial='" + serial + "']");
    }
};

TEST_F(AccessPointDelete, EveryRadioOfTheAccessPointLeavesEveryDomain) {
    const std::string a1 = std::string(kSerialA) + "/radio1", a2 = std::string(kSerialA) + "/radio2",
                      b1 = std::string(kSerialB) + "/radio1";
    // The four domains cover a list shared with another access point, a list emptied entirely, a
    // list not concerned, and a domain with no list.
    open_controller(aps_ + "<policy-domain-list>" + domain("one", {a1, b1}) + domain("two", {a1, a2}) +
                    domain("three", {b1}) + domain("four", {}, false) + "</policy-domain-list>" + settings(0));
    ASSERT_EQ(mgmtapi_delete(0, a_.c_str()), 0) << messages();
    EXPECT_EQ(count(a_), 0);
    EXPECT_EQ(serial_entries(kSerialA), 0);
    // The entries of the other access point in domains one and three both remain.
    EXPECT_EQ(serial_entries(kSerialB), 2);
    EXPECT_EQ(radios("one"), "1");
    EXPECT_EQ(radios("two"), "0");
    // The list stays in place once its last entry is gone, and so does the domain around it.
    EXPECT_EQ(count(std::string(kDomains) + "/policy-domain[ssid-name='two']/ap-list"), 1);
    // A domain that had no list must not be given one by the clean-up.
    EXPECT_EQ(count(std::string(kDomains) + "/policy-domain[ssid-name='four']/ap-list"), 0);
    EXPECT_EQ(count(std::string(kDomains) + "/policy-domain"), 4);
}

TEST_F(AccessPointDelete, WithoutPolicyDomainsTheDeleteGoesOn) {
    // The section has no policy-domain-list element at all, which must not make the delete fail.
    open_controller(aps_ + settings(0));
    ASSERT_EQ(mgmtapi_delete(0, a_.c_str()), 0) << messages();
    EXPECT_EQ(count(a_), 0);
    EXPECT_EQ(count(std::string(kAps) + "/ap"), 1);
}

// Acts as a validator that refuses any path naming domain two and accepts everything else by
// returning 0, including a null path. It matches the predicate text, so it depends on the domain
// being addressed by its ssid-name.
int refuse_domain_two(int session, const char *xpath, const char *, char *, const char *) {
    if (xpath == nullptr || std::strstr(xpath, "[ssid-name='two']") == nullptr) return 0;
    mgmt_err_printf(session, 1, "refused for the test");
    return -1;
}

// The second domain's rewrite is refused: the first domain keeps its radio
// and the access point stays.
TEST_F(AccessPointDelete, AFailedDomainUpdateLeavesEveryDomainAsItWas) {
    // All three domains use the access point, so the refused one has a domain before it and
    // another after it.
    const std::string a1 = std::string(kSerialA) + "/1";
    open_controller(aps_ + "<policy-domain-list>" + domain("one", {a1}) + domain("two", {a1}) +
                    domain("three", {a1}) + "</policy-domain-list>" + settings(0));
    // Being static, the table outlives this function. The row with a null name ends it.
    static feature_validator rows[] = {{"policy-domain", 0, refuse_domain_two}, {nullptr, 0, nullptr}};
    validator_table_override(rows);
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_delete(0, a_.c_str()));
    EXPECT_EQ(radios("one"), "1");
    // Each domain started with one entry for this serial, so three means that none was lost,
    // including the one in the domain after the refusal.
    EXPECT_EQ(serial_entries(kSerialA), 3);
    EXPECT_NE(messages().find("Failed to update the policy domain of SSID two"), std::string::npos);
}

TEST_F(WirelessControllerTest, DeletingAnSsidTakesItsPolicyDomainOnly) {
    const std::string radio = std::string(kSerialA) + "/1";
    // The name with an apostrophe tests the quoting of a value inside an XPath, and "free" is an
    // SSID that no domain serves.
    open_controller("<ap-list>" + ap("a", kSerialA) + "</ap-list><ssid-list>" + ssid("it's") + ssid("free") +
                    ssid("other") + "</ssid-list><policy-domain-list>" + domain("it's", {radio}) +
                    domain("other", {radio}) + "</policy-domain-list>" + settings(0));
    // No domain belongs to this SSID, so the delete must succeed and leave both domains alone.
    ASSERT_EQ(mgmtapi_delete(0, (std::string(kSsids) + "/ssid[name='free']").c_str()), 0) << messages();
    EXPECT_EQ(count(std::string(kDomains) + "/policy-domain"), 2);
    // The name contains a single quote, so the predicate has to use double quotes. The matching
    // domain must be found despite that character.
    ASSERT_EQ(mgmtapi_delete(0, (std::string(kSsids) + "/ssid[name=\"it's\"]").c_str()), 0) << messages();
    EXPECT_EQ(count(std::string(kSsids) + "/ssid"), 1);
    EXPECT_EQ(count(std::string(kDomains) + "/policy-domain"), 1);
    EXPECT_EQ(count(std::string(kDomains) + "/policy-domain[ssid-name='other']"), 1);
}

class ControllerSwitch : public WirelessControllerTest {
protected:
    // The settings are replaced whole and without a passphrase, so a test sees the effect of the
    // switch alone.
    int set(int enabled) { return mgmtapi_update(0, kSettings, settings(enabled).c_str()); }
    // The policy is read afresh on every call, so each check sees the current state.
    std::string policy(const char *field) { return value_in(read(kPolicy), std::string("/abs-policy/") + field); }
    // A description is inserted after the name to mark the stored policy. The built-in one is
    // expected without it, so a later rewrite would lose the mark. The name must be found in the
    // text, or replace throws.
    void describe_policy(const char *description) {
        std::string stored = read(kPolicy);
        const std::string name = "<name>Quorvane Gateway Wireless Controller</name>";
        stored.replace(stored.find(name), name.size(), name + el("description", description));
        ASSERT_EQ(mgmtapi_update(0, kPolicy, stored.c_str()), 0) << messages();
    }
};

TEST_F(ControllerSwitch, SwitchingOnAddsTheBuiltInPolicyOnce) {
    open_controller(kEmptyLists);
    ASSERT_EQ(set(1), 0) << messages();
    ASSERT_EQ(count(kPolicy), 1);
    EXPECT_EQ(policy("service"), "QV-Gateway-Wireless-Controller");
    EXPECT_EQ(policy("firewall"), "Allow");
    EXPECT_EQ(policy("enabled"), "true");
    EXPECT_EQ(policy("property"), "0");
    EXPECT_EQ(policy("abs-from-alias-member-list/abs-alias-member[1]/alias-name"), "Any-Trusted");
    EXPECT_EQ(policy("abs-from-alias-member-list/abs-alias-member[2]/alias-name"), "Any-Optional");
    EXPECT_EQ(policy("abs-to-alias-member-list/abs-alias-member/alias-name"), "Kelbryn");
    EXPECT_EQ(policy("settings/apply-one-to-one-nat-rules"), "false");
    EXPECT_EQ(policy("settings/apply-dnat-global"), "false");
    // An empty result alone may not tell an empty element from a missing one, which is why the
    // next check goes through it.
    EXPECT_EQ(policy("settings/dnat-src-ip"), "");
    // The path steps into dnat-src-ip and back to its parent, so it selects something only if that
    // element exists. It proves the element is present as well as checking its neighbour.
    EXPECT_EQ(policy("settings/dnat-src-ip/../apply-dnat-all-traffic"), "false");
    EXPECT_EQ(policy("settings/schedule"), "Always On");
    EXPECT_EQ(text(std::string(kSettings) + "/gwc-enabled"), "1");

    // Already on: the policy, changed by a caller since, is left alone.
    describe_policy("kept");
    ASSERT_EQ(set(1), 0) << messages();
    EXPECT_EQ(count(kPolicy), 1);
    EXPECT_EQ(policy("description"), "kept");
}

TEST_F(ControllerSwitch, APolicyOfThatNameIsKeptAndSwitchingOffRemovesItAsItIs) {
    open_controller(kEmptyLists);
    // This policy has the built-in name but a different source and service, which makes it
    // possible to tell whose policy is stored.
    const std::string mine = policy_fixture::policy("Quorvane Gateway Wireless Controller",
                                                    policy_fixture::alias_ref("Any-External"),
                                                    policy_fixture::alias_ref("Kelbryn"));
    ASSERT_EQ(mgmtapi_add(0, "/profile/abs-policy-list", mine.c_str(), -1), 0) << messages();
    ASSERT_EQ(set(1), 0) << messages();
    ASSERT_EQ(count(kPolicy), 1);
    // HTTP comes from the caller's policy, whereas an added one would have the controller's own
    // service.
    EXPECT_EQ(policy("service"), "HTTP");
    EXPECT_EQ(policy("abs-from-alias-member-list/abs-alias-member/alias-name"), "Any-External");

    // Switching off goes by the name alone, so the caller's policy is removed even though the
    // switch did not add it.
    ASSERT_EQ(set(0), 0) << messages();
    EXPECT_EQ(count(kPolicy), 0);
}

TEST_F(ControllerSwitch, SettingsAddedWithTheSwitchOnBringThePolicy) {
    // The section has no settings yet, so they arrive by an add rather than an update, and that
    // road must bring the policy too.
    open_controller("<ap-list/>");
    ASSERT_EQ(mgmtapi_add(0, kController, settings(1, "gp").c_str(), -1), 0) << messages();
    EXPECT_EQ(count(kPolicy), 1);
    // The same write must both add the policy and encipher the passphrase.
    EXPECT_EQ(text(std::string(kSettings) + "/global-passphrase"), enciphered("gp"));
}

TEST_F(ControllerSwitch, SwitchingOffWhenThePolicyIsGoneOrWhenAlreadyOffGoesOn) {
    open_controller(kEmptyLists);
    ASSERT_EQ(set(1), 0) << messages();
    // The policy is deleted while the switch is still on, so switching off finds nothing to
    // remove.
    ASSERT_EQ(mgmtapi_delete(0, kPolicy), 0) << messages();
    ASSERT_EQ(set(0), 0) << messages();
    EXPECT_EQ(text(std::string(kSettings) + "/gwc-enabled"), "0");
    // The list is captured after the first switch off. The second one changes no state and has to
    // leave the list exactly the same.
    const std::string policies = read("/profile/abs-policy-list");
    ASSERT_EQ(set(0), 0) << messages();
    EXPECT_EQ(read("/profile/abs-policy-list"), policies);
}

// The policy that cannot be added refuses the switch: the settings stay off.
TEST_F(ControllerSwitch, APolicyThatCannotBeAddedRefusesTheSwitchWithoutTrace) {
    open_controller(kEmptyLists);
    // The settings themselves are acceptable, and only the write of the policy is refused. The
    // failure thus comes from the step that follows the switch.
    refuse_writes_into("abs-policy-list");
    EXPECT_REFUSED_WITHOUT_TRACE(set(1));
    EXPECT_NE(messages().find("Failed to add the policy Quorvane Gateway Wireless Controller"), std::string::npos);
    // The stored text is read directly to confirm that the settings did not change without their
    // policy.
    EXPECT_EQ(text(std::string(kSettings) + "/gwc-enabled"), "0");
}

}  // namespace
