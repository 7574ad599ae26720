// The server secrets of authentication domains are stored enciphered by
// every road a write can take and read back in clear, each domain from its
// own stored node.
#include "../core/cipher_fixture.h"
#include "network_fixture.h"

namespace {

const std::string kList = "/profile/auth-domain-list";

std::string radius(const std::string &secret, const char *ip = "10.0.0.5") {
    return std::string("<radius><server-ip>") + ip +
           "</server-ip><server-port>1812</server-port><auth-method>1</auth-method><secret>" + secret +
           "</secret><timeout>10</timeout><retry>3</retry><group-attr-type>11</group-attr-type>"
           "<deadtime>600</deadtime></radius>";
}

std::string ldap(const std::string &password, const std::string &base = "dc=example,dc=com",
                 const std::string &dn = "cn=reader") {
    return "<ldap><server-ip>10.0.0.6</server-ip><server-port>389</server-port><search-base>" + base +
           "</search-base><group-attr-name>memberOf</group-attr-name><search-user-dn>" + dn +
           "</search-user-dn><search-user-pwd>" + password +
           "</search-user-pwd><login-id-attr>uid</login-id-attr><deadtime>180</deadtime></ldap>";
}

std::string oidc(const std::string &secret) {
    return "<oidc><enabled>1</enabled><hostname>idp.example.com</hostname><issuer-url>https://idp.example.com/"
           "</issuer-url><client-id>qv</client-id><client-secret>" +
           secret + "</client-secret></oidc>";
}

std::string domain(const std::string &name, int type, const std::string &servers) {
    return "<auth-domain><name>" + name + "</name><type>" + std::to_string(type) + "</type>" + servers +
           "</auth-domain>";
}

std::string stored_domains() {
    return domain("Kelbryn-DB", 0, "") + domain("rad", 1, radius(enciphered("r"))) +
           domain("dir", 2, ldap(enciphered("l"))) + domain("idp", 6, oidc(enciphered("o")));
}

class AuthDomainHooks : public NetworkHookTest {
protected:
    void open_domains(const std::string &domains) { open("<auth-domain-list>" + domains + "</auth-domain-list>"); }
    std::string stored(const std::string &name, const std::string &path) {
        return get((kList + "/auth-domain[name='" + name + "']/" + path + "/text()").c_str());
    }
    cipher_scope cipher_;
};

TEST_F(AuthDomainHooks, EveryServerSecretIsStoredEncipheredByEveryRoad) {
    const std::string whole = "<auth-domain-list>" + domain("rad", 1, radius("r1") + radius("r2", "10.0.0.7")) +
                              domain("dir", 3, ldap("l1")) + domain("idp", 6, oidc("o1")) + "</auth-domain-list>";
    struct {
        const char *road;
        bool add, unvalidated;
        std::string xpath, fragment;
        std::vector<std::pair<std::string, std::string>> expected;  // domain, path -> secret
    } cases[] = {
        {"a domain added at its list", true, false, kList, domain("new", 1, radius("n&amp;1")),
         {{"new", "radius/secret"}, {"n&1", ""}}},
        {"a domain at its XPath", false, false, kList + "/auth-domain[name='dir']", domain("dir", 2, ldap("l2")),
         {{"dir", "ldap/search-user-pwd"}, {"l2", ""}}},
        {"the list at its XPath", false, false, kList, whole,
         {{"rad", "radius[2]/secret"}, {"r2", ""}, {"dir", "ldap/search-user-pwd"}, {"l1", ""},
          {"idp", "oidc/client-secret"}, {"o1", ""}}},
        {"a server entry at its XPath", false, true, kList + "/auth-domain[name='idp']/oidc", oidc("o3"),
         {{"idp", "oidc/client-secret"}, {"o3", ""}}},
        {"a lone secret", false, true, kList + "/auth-domain[name='rad']/radius/secret", "<secret>r4</secret>",
         {{"rad", "radius/secret"}, {"r4", ""}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        open_domains(stored_domains());
        if (c.unvalidated) setenv("SKIP_VALIDATION", "1", 1);
        const int rc = c.add ? mgmtapi_add(0, c.xpath.c_str(), c.fragment.c_str(), -1)
                             : mgmtapi_update(0, c.xpath.c_str(), c.fragment.c_str());
        unsetenv("SKIP_VALIDATION");
        EXPECT_EQ(rc, 0) << messages();
        for (size_t i = 0; i + 1 < c.expected.size(); i += 2) {
            const std::string &secret = c.expected[i + 1].first;
            EXPECT_EQ(stored(c.expected[i].first, c.expected[i].second), escaped(enciphered(secret)));
            EXPECT_EQ(saved().find(">" + escaped(secret) + "<"), std::string::npos) << secret << " stored in clear";
        }
        mgmtapi_close(0);
    }
}

TEST_F(AuthDomainHooks, TheListWrittenWithItsParentIsEnciphered) {
    open("");
    const std::string list = "<auth-domain-list>" + domain("rad", 1, radius("r")) + "</auth-domain-list>";
    ASSERT_EQ(mgmtapi_add(0, "/profile", list.c_str(), -1), 0) << messages();
    EXPECT_EQ(stored("rad", "radius/secret"), enciphered("r"));
}

TEST_F(AuthDomainHooks, ReadsAnswerTheSelectedDomainsInClear) {
    open_domains(stored_domains());
    const std::string list = read(kList.c_str());
    EXPECT_EQ(value_in(list, "/auth-domain-list/auth-domain[name='rad']/radius/secret"), "r");
    EXPECT_EQ(value_in(list, "/auth-domain-list/auth-domain[name='dir']/ldap/search-user-pwd"), "l");
    EXPECT_EQ(value_in(list, "/auth-domain-list/auth-domain[name='idp']/oidc/client-secret"), "o");
    EXPECT_EQ(value_in(list, "count(/auth-domain-list/auth-domain)"), "4");

    const std::string one = read((kList + "/auth-domain[name='dir']").c_str());
    EXPECT_EQ(one.rfind("<auth-domain>", 0), 0u) << one;
    EXPECT_EQ(value_in(one, "/auth-domain/ldap/search-user-pwd"), "l");

    // Several domains come one after another, without a list around them.
    const std::string several = read((kList + "/auth-domain[type!=0]").c_str());
    EXPECT_EQ(several.find("auth-domain-list"), std::string::npos) << several;
    EXPECT_EQ(value_in("<r>" + several + "</r>", "count(/r/auth-domain)"), "3");
    EXPECT_EQ(value_in("<r>" + several + "</r>", "/r/auth-domain[3]/oidc/client-secret"), "o");

    EXPECT_EQ(value_in(read((kList + "/auth-domain[name='rad']/radius").c_str()), "/radius/secret"), "r");
    EXPECT_EQ(value_in(read("/profile"), "//auth-domain[name='rad']/radius/secret"), "r");
    EXPECT_EQ(stored("rad", "radius/secret"), enciphered("r")) << "the stored form stays";

    mgmtapi_free_errs(0);
    EXPECT_EQ(read((kList + "/auth-domain[name='none']").c_str()), "<null>");
    EXPECT_TRUE(has_error(0, "config file can't find the node.")) << messages();
}

// A cipher whose stored form is three times the secret's length.
std::optional<std::string> widening_cipher(const char *text, kit::cipher_direction direction) {
    const std::string value = text ? text : "";
    if (direction == kit::ENCIPHER) return "+" + value + value + value;
    if (value.empty() || value[0] != '+' || (value.size() - 1) % 3 != 0) return std::nullopt;
    return value.substr(1, (value.size() - 1) / 3);
}

// The stored form of a RADIUS secret holds at most 576 characters: one that fits is
// kept whole, a longer one refuses the write (never cut).
TEST_F(AuthDomainHooks, AStoredFormIsKeptWholeOrRefused) {
    cipher_scope widening(widening_cipher);
    open_domains("");
    const std::string fits(191, 's');
    ASSERT_EQ(mgmtapi_add(0, kList.c_str(), domain("rad", 1, radius(fits)).c_str(), -1), 0) << messages();
    EXPECT_EQ(stored("rad", "radius/secret"), "+" + fits + fits + fits);
    EXPECT_EQ(value_in(read(kList.c_str()), "//radius/secret"), fits);

    mgmtapi_free_errs(0);
    const std::string too_long(193, 't');
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList.c_str(), domain("rad2", 1, radius(too_long)).c_str(), -1));
    EXPECT_EQ(messages().find("ttt"), std::string::npos);
}

TEST_F(AuthDomainHooks, LdapTextsAreStoredAsPlainCharacterData) {
    open_domains("");
    const std::string fragment =
        domain("dir", 2, ldap("<![CDATA[p&w]]>", "<![CDATA[dc=a&b]]>", "<![CDATA[cn=<reader>]]>"));
    ASSERT_EQ(mgmtapi_add(0, kList.c_str(), fragment.c_str(), -1), 0) << messages();
    const std::string document = saved();
    EXPECT_EQ(document.find("CDATA"), std::string::npos);
    EXPECT_NE(document.find("<search-base>dc=a&amp;b</search-base>"), std::string::npos) << document;
    EXPECT_NE(document.find("<search-user-dn>cn=&lt;reader&gt;</search-user-dn>"), std::string::npos) << document;
    EXPECT_EQ(value_in(read((kList + "/auth-domain[name='dir']").c_str()), "/auth-domain/ldap/search-user-pwd"), "p&w");
}

TEST_F(AuthDomainHooks, RefusedWritesLeaveNoTraceAndNoSecret) {
    struct {
        const char *what;
        std::string fragment;
    } cases[] = {
        {"a RADIUS domain without a RADIUS server", domain("rad2", 1, "")},
        {"an LDAP domain with RADIUS servers", domain("dir2", 3, radius("hidden-1"))},
        {"a secret the cipher refuses", domain("rad2", 1, radius("refused-hidden"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        open_domains(stored_domains());
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, kList.c_str(), c.fragment.c_str(), -1));
        const std::string said = messages();
        EXPECT_NE(said.find("encrypt password failed"), std::string::npos) << said;
        EXPECT_EQ(said.find("hidden"), std::string::npos) << said;
        mgmtapi_close(0);
    }

    open_domains(domain("ok", 1, radius("stored-as-given")) + domain("rad", 1, radius("+not-enciphered")));
    mgmtapi_free_errs(0);
    EXPECT_EQ(read(kList.c_str()), "<null>");
    EXPECT_TRUE(has_error(0, "decrypt password failed")) << messages();
    // The entry after it names the domain and the field, never the value.
    EXPECT_TRUE(has_error(0, "the stored radius/secret of auth-domain 'rad' cannot be deciphered")) << messages();
    EXPECT_EQ(messages().find("not-enciphered"), std::string::npos) << messages();
}

}  // namespace
