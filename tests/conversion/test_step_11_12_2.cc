// Release step 11.12.2 through mgmtapi_conversion_main: the default
// blocked-site exceptions, the built-in local domain, spanning tree in
// transparent mode, the wireless controller settings and ECDHE everywhere.
#include <string>
#include <vector>

#include "../core/proxy_fixture.h"
#include "conversion_fixture.h"
#include "mgmtapi/conversion/releases_11/step_11_11_4.h"
#include "proxy_rules_fixture.h"

namespace {

// Ends at the list entry itself, so a case can append a position such as [3] and then a field
// name.
const char kExceptions[] = "/profile/system-parameters/blocked-ip-exception-list/exception-ip";
// The built-in domain with property 1. The step is expected to turn the 1 into 2, so the start
// value must differ from 2 for the change to be seen.
const char kLocalDomain[] = "<auth-domain-list><auth-domain><name>Kelbryn-DB</name><property>1</property><type>0</type>"
                            "</auth-domain></auth-domain-list>";
const char kSettings[] = "/profile/gateway-wireless-controller/global-settings";

// The type is a parameter because the step compares it too: the exceptions it adds have type 7,
// and an entry of another type with the same domain does not count as present.
std::string exception_ip(int type, const std::string &domain, const std::string &description) {
    return "<exception-ip>" + el("ip-type", std::to_string(type)) + el("domain", escaped(domain)) +
           el("description", escaped(description)) + "<reason>0</reason></exception-ip>";
}
// Brings its own system-parameters element around the list. convert_11_12_2 recognizes the list
// tag and then adds nothing.
std::string exception_list(const std::string &inside) {
    return "<system-parameters><blocked-ip-exception-list>" + inside + "</blocked-ip-exception-list></system-parameters>";
}
// The gwc-enabled value is fixed at 1 so that the cases can check that a setting the step has no
// interest in comes through.
std::string controller(const std::string &inside) {
    return "<gateway-wireless-controller><global-settings><gwc-enabled>1</gwc-enabled>" + inside +
           "</global-settings></gateway-wireless-controller>";
}
// Inserts behind the first closing bracket, which makes the filter the first child of the settings
// element. The settings must begin with that element's opening tag.
std::string with_filter(const std::string &settings, const std::string &filter) {
    const size_t open = settings.find('>') + 1;
    return settings.substr(0, open) + filter + settings.substr(open);
}

}  // namespace

// Converts from 11.12.1 to 11.12.2 and completes the body with the two sections the step insists
// on, so that a case spells out just the part it is about.
class Step11122Test : public ConversionTest {
protected:
    // The step needs the local domain and the blocked-site exception list;
    // every case brings them (the list empty where the body has none).
    int convert_11_12_2(const std::string &body, const std::string &domains = kLocalDomain) {
        std::string whole = body;
        // The tag is searched without its closing bracket, so that both the open and the
        // self-closed form of the list are recognized.
        if (whole.find("<blocked-ip-exception-list") == std::string::npos) {
            // An existing system-parameters element takes the empty list inside it, so that the
            // body does not end up with two such elements. An empty body gets a whole new element
            // appended. The element has to be written with a plain opening tag, as the self-closed
            // form is not found here.
            const size_t at = whole.find("<system-parameters>");
            if (at == std::string::npos)
                whole += exception_list("");
            else
                whole.insert(at + std::string("<system-parameters>").size(), "<blocked-ip-exception-list/>");
        }
        return convert_body("11.12.1", domains + whole, "11.12.2");
    }
};

TEST_F(Step11122Test, BlockedSitesGainTheMissingDefaultExceptionsInOrder) {
    const std::string redirector = conversion::kWifiCloudRedirectorHost;
    // Row 3's domain is there; row 2's only as another kind of exception.
    ASSERT_EQ(convert_11_12_2(exception_list(exception_ip(7, "*.junkfence.example", "mine") +
                                             exception_ip(1, conversion::kWifiCloudDomainPattern, "not a domain"))),
              0)
        << error_text();
    // Seven defaults are due and one is stored already under type 7, so six are added behind the
    // two stored entries, which makes 8. The stored *.junkfence.example keeps the description
    // "mine", while the domain pattern appears twice because its first entry has type 1.
    struct row {
        const char *domain;
        const char *description;
    } rows[] = {
        {"*.junkfence.example", "mine"},
        {conversion::kWifiCloudDomainPattern, "not a domain"},
        {"*.quorvane.example", "Default exception for services hosted by Quorvane"},
        {conversion::kWifiCloudDomainPattern, "Default exception for Quorvane Wi-Fi Cloud"},
        {"rating.sitegate.quorvane.com", "Default exception for Sitegate"},
        {"eu.analysis.sandcastle-labs.example", "Default exception for Sandmoat"},
        {"analysis.sandcastle-labs.example", "Default exception for Sandmoat"},
        {conversion::kWifiCloudRedirectorHost, "Default exception for Quorvane Wi-Fi Cloud"},
    };
    // Checked before the positions, since the loop below would not notice an extra entry at the
    // end.
    EXPECT_EQ(converted_count(kExceptions), static_cast<int>(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        const std::string at = std::string(kExceptions) + "[" + std::to_string(i + 1) + "]";
        EXPECT_EQ(converted_text(at + "/domain"), rows[i].domain) << at;
        EXPECT_EQ(converted_text(at + "/description"), rows[i].description) << at;
        // The first two entries came with the input and the second has type 1, so the type and
        // reason are checked from the third entry on.
        if (i >= 2) {
            EXPECT_EQ(converted_text(at + "/ip-type"), "7") << at;
            EXPECT_EQ(converted_text(at + "/reason"), "0") << at;
        }
    }
}

TEST_F(Step11122Test, BuiltinLocalDomainTakesItsProperty) {
    // Domains without the built-in one fail the conversion.
    EXPECT_EQ(convert_11_12_2("", "<auth-domain-list><auth-domain><name>it's \"other\"</name><type>0</type>"
                                  "</auth-domain></auth-domain-list>"),
              -1);
    EXPECT_EQ(error_text(), "The authentication domain Kelbryn-DB is missing.");
    EXPECT_EQ(converted_count("/profile"), -1);

    const std::string domain = "/profile/auth-domain-list/auth-domain[name='Kelbryn-DB']";
    struct row {
        const char *what;
        std::string domains;
        const char *property;
    } rows[] = {
        {"property set", kLocalDomain, "2"},
        {"no property", "<auth-domain-list><auth-domain><name>Kelbryn-DB</name><type>0</type></auth-domain>"
                        "</auth-domain-list>",
         "<none>"},
    };
    for (const row &r : rows) {
        // The empty body leaves it to the helper to supply the exception list, so that the domain
        // alone decides the result.
        ASSERT_EQ(convert_11_12_2("", r.domains), 0) << r.what << ": " << error_text();
        EXPECT_EQ(converted_text(domain + "/property"), r.property) << r.what;
        EXPECT_EQ(converted_text(domain + "/type"), "0") << r.what;
    }
}

TEST_F(Step11122Test, AMissingListIsNamed) {
    // Each row leaves out one of the two required lists and holds the other, so the error can be
    // tied to the one that is missing.
    struct row {
        const char *what;
        std::string body;
        const char *reason;
    } rows[] = {
        {"no domains", exception_list(""),
         "11.12.2: the configuration holds no authentication domain list; add /profile/auth-domain-list."},
        {"no blocked-site exceptions", std::string(kLocalDomain) + "<system-parameters/>",
         "11.12.2: the configuration holds no blocked-site exception list; add "
         "/profile/system-parameters/blocked-ip-exception-list."},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        // Calls convert_body directly, because convert_11_12_2 would fill in the very list whose
        // absence is tested.
        EXPECT_EQ(convert_body("11.12.1", r.body, "11.12.2"), -1);
        EXPECT_EQ(error_text(), r.reason);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

TEST_F(Step11122Test, TransparentModeRunsSpanningTreeOutsideDropInMode) {
    const std::string mode = "/profile/system-parameters/transparent-mode";
    struct row {
        const char *what;
        const char *inside;
        const char *stp, *priority;
    } rows[] = {
        {"drop-in mode is left alone", "<drop-in-mode>1</drop-in-mode>", "<none>", "<none>"},
        {"bridge mode", "<drop-in-mode>0</drop-in-mode>", "1", "<none>"},
        {"no switch, bridge settings kept",
         "<br-protos><stp-enabled>0</stp-enabled><bridge-priority>4096</bridge-priority></br-protos>", "1", "4096"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(convert_11_12_2(std::string("<system-parameters><transparent-mode>") + r.inside +
                                  "</transparent-mode></system-parameters>"),
                  0)
            << r.what << ": " << error_text();
        EXPECT_EQ(converted_text(mode + "/br-protos/stp-enabled"), r.stp) << r.what;
        EXPECT_EQ(converted_text(mode + "/br-protos/bridge-priority"), r.priority) << r.what;
    }
}

TEST_F(Step11122Test, WirelessControllerTrustsNoMoreInAClusterAndUsesTheGlobalPassphrase) {
    // Goes in front of the controller settings. It has a plain system-parameters opening tag,
    // which is where the helper puts the empty exception list.
    const char kCluster[] = "<system-parameters><cluster><enabled>1</enabled></cluster></system-parameters>";
    // The passphrase switch ends as 1 in all four rows, whether it was missing, 0 or 1. The trust
    // setting depends on the cluster: with one it becomes 1 even from 0 or nothing, without one a
    // stored 0 stays and a missing element is not added.
    struct row {
        const char *what;
        std::string body;
        const char *passphrase_switch, *trust;
    } rows[] = {
        {"clustered", kCluster + controller("<global-passphrase>+enciphered</global-passphrase>"), "1", "1"},
        {"clustered, switches off", kCluster + controller("<enable-global-passphrase>0</enable-global-passphrase>"
                                                          "<disable-trust>0</disable-trust>"),
         "1", "1"},
        {"no cluster", controller("<disable-trust>0</disable-trust>"), "1", "0"},
        {"no cluster, switch on", controller("<enable-global-passphrase>1</enable-global-passphrase>"), "1", "<none>"},
    };
    for (const row &r : rows) {
        ASSERT_EQ(convert_11_12_2(r.body), 0) << r.what << ": " << error_text();
        EXPECT_EQ(converted_text(std::string(kSettings) + "/enable-global-passphrase"), r.passphrase_switch) << r.what;
        EXPECT_EQ(converted_text(std::string(kSettings) + "/disable-trust"), r.trust) << r.what;
        EXPECT_EQ(converted_text(std::string(kSettings) + "/gwc-enabled"), "1") << r.what;
    }
    // The first row is the one that stores a passphrase, so it is converted again for the check
    // below.
    ASSERT_EQ(convert_11_12_2(rows[0].body), 0);
    // The stored secret is written back as it was stored.
    EXPECT_EQ(converted_text(std::string(kSettings) + "/global-passphrase"), "+enciphered");
    // Without controller settings there is nothing to do.
    ASSERT_EQ(convert_11_12_2(kCluster), 0) << error_text();
    // The count is 0 and not -1: the conversion produced a document, and the step did not create
    // controller settings in it.
    EXPECT_EQ(converted_count(kSettings), 0);
}

TEST_F(Step11122Test, BuiltinSslFiltersOfferEcdheWhateverTheModel) {
    // Has a server side but no client side, so the step must create the client and add to the
    // server without losing its TLS_V12 type.
    const std::string filter = "<sslfilter><active>SSL_YES</active><server><type>TLS_V12</type></server></sslfilter>";
    std::string actions;
    const std::vector<std::string> builtin = {"HTTPS-Server.Standard", "HTTPS-Client.Standard", "HTTPS-Server",
                                              "HTTPS-Client"};
    for (const std::string &name : builtin)
        actions += proxy_rules::action(name, 18, 4, with_filter(proxy_rules::https(), filter));
    for (const char *name : {"SMTP-Incoming.Standard", "SMTP-Outgoing.Standard", "SMTP-Incoming"})
        actions += proxy_rules::action(name, 2, 4, with_filter(proxy_test::smtp(), filter));
    // The user's action of a built-in name is not one.
    actions += proxy_rules::action("SMTP-Outgoing", 2, 0, with_filter(proxy_test::smtp(), filter));
    // No model is passed, yet the optional setting is expected in all seven built-in actions.
    // Under the 11.11.4 step a conversion without a model gave SSL_ECDHE_NO.
    ASSERT_EQ(convert_11_12_2(proxy_rules::actions(actions)), 0) << error_text();
    for (const char *name : {"HTTPS-Server.Standard", "HTTPS-Client.Standard", "HTTPS-Server", "HTTPS-Client",
                             "SMTP-Incoming.Standard", "SMTP-Outgoing.Standard", "SMTP-Incoming"}) {
        const std::string sslfilter =
            "/profile/proxy-action-list/proxy-action[proxy-name='" + std::string(name) + "']/*/sslfilter";
        EXPECT_EQ(converted_text(sslfilter + "/client/ecdhe"), "SSL_ECDHE_OPTIONAL") << name;
        EXPECT_EQ(converted_text(sslfilter + "/server/ecdhe"), "SSL_ECDHE_OPTIONAL") << name;
        EXPECT_EQ(converted_text(sslfilter + "/server/type"), "TLS_V12") << name;
    }
    // The search goes to any depth, so neither side of the user's filter may have gained the
    // setting.
    EXPECT_EQ(converted_count("/profile/proxy-action-list/proxy-action[proxy-name='SMTP-Outgoing']//ecdhe"), 0);
}

TEST_F(Step11122Test, AnOddStoredRecordStopsTheStep) {
    // The drop-in switch is expected to be a number, and "x" is not one. The step must stop here
    // and not take the value for 0, which would turn spanning tree on.
    EXPECT_NE(convert_11_12_2("<system-parameters><transparent-mode><drop-in-mode>x</drop-in-mode></transparent-mode>"
                              "</system-parameters>"),
              0);
    EXPECT_EQ(error_text().rfind("The conversion step of release 11.12.2 failed", 0), 0u) << error_text();
    EXPECT_EQ(converted_count("/profile"), -1);
}
