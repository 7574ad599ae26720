// The modem settings: a telephone number always, an account for a dial-up
// modem, and IPv6 only where the modem and the external interfaces allow.
#include "../hooks/network_fixture.h"
#include "mgmtapi/validators/network/modem_validator.h"

namespace {

const char *const kModem = "/profile/system-parameters/modem";

struct modem_spec {
    int enabled = 1;
    std::string dial = "*99#", user = "isp", password = "secret", node_type, cellular, builtin;
};

std::string modem(const modem_spec &m) {
    return "<modem><debug>0</debug>" + el("enabled", std::to_string(m.enabled)) +
           (m.cellular.empty() ? "" : el("modem3g4g", m.cellular)) + (m.builtin.empty() ? "" : el("builtin", m.builtin)) +
           "<baud-rate>115200</baud-rate><retry-count>3</retry-count><speaker-volume>1</speaker-volume>"
           "<dial-timeout>120</dial-timeout><idle-timeout>0</idle-timeout>" +
           (m.node_type.empty() ? "" : el("ip-node-type", m.node_type)) + "<mtu>1500</mtu>" + el("primary-dial", m.dial) +
           (m.user.empty() ? "" : el("username", m.user)) + (m.password.empty() ? "" : el("password", m.password)) +
           "<manual-dns>0</manual-dns><primary-dns>0.0.0.0</primary-dns><secondary-dns>0.0.0.0</secondary-dns></modem>";
}

template <typename F>
std::string modem_with(F change) {
    modem_spec m;
    change(m);
    return modem(m);
}

const std::string kExternal = net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal);

class ModemValidatorTest : public NetworkHookTest {
protected:
    void SetUp() override {
        NetworkHookTest::SetUp();
        open_network(kExternal, "", modem_with([](modem_spec &m) { m.enabled = 0; }));
    }
};

TEST_F(ModemValidatorTest, Settings) {
    struct row {
        const char *what;
        std::string fragment;
        int refusal;  // 0: accepted
        const char *text;
    };
    const row rows[] = {
        {"a dial-up modem", modem({}), 0, "This modem configuration does not have ip-node-type."},
        {"a disabled modem with every field empty",
         modem_with([](modem_spec &m) {
             m.enabled = 0;
             m.dial = m.user = m.password = "";
             m.builtin = "1";
         }),
         0, nullptr},
        {"a 3G/4G modem without an account",
         modem_with([](modem_spec &m) {
             m.cellular = "1";
             m.builtin = "1";
             m.user = m.password = "";
         }),
         0, nullptr},
        {"IPv4 only", modem_with([](modem_spec &m) { m.node_type = "IP4_ONLY"; }), 0, nullptr},
        {"IPv4 and IPv6 beside an IPv4 external interface", modem_with([](modem_spec &m) { m.node_type = "IP4_6"; }),
         0, nullptr},
        {"no telephone number", modem_with([](modem_spec &m) { m.dial = ""; }), 113,
         "Telephone number cannot be emtpy."},
        {"no telephone number on a 3G/4G modem",
         modem_with([](modem_spec &m) {
             m.dial = "";
             m.cellular = "1";
         }),
         113, "Telephone number cannot be emtpy."},
        {"a dial-up modem without an account name", modem_with([](modem_spec &m) { m.user = ""; }), 113,
         "Account name cannot be emtpy."},
        {"a dial-up modem without a password",
         modem_with([](modem_spec &m) {
             m.password = "";
             m.cellular = "0";
         }),
         113, "Account password cannot be emtpy."},
        {"a built-in dial-up modem", modem_with([](modem_spec &m) { m.builtin = "1"; }), 15,
         "Builtin modem support is only valid for 3G/4G modems."},
        {"IPv6 only", modem_with([](modem_spec &m) { m.node_type = "IP6_ONLY"; }), 15,
         "IP6_ONLY is not supported yet, please use either IP4_ONLY or IP4_6 for the modem"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        if (r.refusal == 0) {
            EXPECT_EQ(mgmtapi_update(0, kModem, r.fragment.c_str()), 0) << messages();
        } else {
            EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, kModem, r.fragment.c_str()));
            EXPECT_TRUE(has_code(0, r.refusal)) << messages();
        }
        if (r.text != nullptr) {
            EXPECT_TRUE(has_error(0, r.text)) << messages();
        }
        mgmtapi_free_errs(0);
    }
}

// At most one external side runs IPv4 and IPv6 together: the modem may not
// while an external interface does.
TEST_F(ModemValidatorTest, IPv6IsRefusedBesideADualStackExternalInterface) {
    mgmtapi_close(0);
    open_network(net::physical("External", 0, 2, 1, "10.0.1.1", net::kStaticExternal + "<ip-node-type>IP4_6</ip-node-type>"),
                 "", modem_with([](modem_spec &m) { m.enabled = 0; }));
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, kModem, modem_with([](modem_spec &m) { m.node_type = "IP4_6"; }).c_str()));
    EXPECT_TRUE(has_code(0, 208)) << messages();
    EXPECT_TRUE(has_error(0, "The configuration already has IPv6 external interface(s), the modem cannot also has IPv6 "
                             "enabled."))
        << messages();
    mgmtapi_free_errs(0);
    EXPECT_EQ(mgmtapi_update(0, kModem, modem_with([](modem_spec &m) { m.node_type = "IP4_ONLY"; }).c_str()), 0)
        << messages();
}

TEST_F(ModemValidatorTest, DeleteIsAccepted) {
    EXPECT_EQ(mgmtapi_delete(0, kModem), 0) << messages();
    EXPECT_EQ(count(kModem), 0);
}

// The answer is the modem's IPv6 state, with what was found as an
// information entry.
TEST_F(ModemValidatorTest, StoredModemIPv6) {
    struct row {
        const char *what;
        std::string stored;  // "" for none
        int answer;          // what *answer holds afterwards, starting from 7
        const char *info;    // the entry recorded; nullptr for none
    };
    const row rows[] = {
        {"no modem", "", 0, nullptr},
        {"IPv4 and IPv6", modem_with([](modem_spec &m) { m.node_type = "IP4_6"; }), 1,
         "is_modem_ipv6_enabled: Modem has IPv6 enabled"},
        {"IPv4 only", modem_with([](modem_spec &m) { m.node_type = "IP4_ONLY"; }), 7,
         "is_modem_ipv6_enabled: Modem does NOT have IPv6 enabled"},
        {"no node type", modem({}), 7, "is_modem_ipv6_enabled: This modem configuration does not have ip-node-type."},
        {"disabled",
         modem_with([](modem_spec &m) {
             m.enabled = 0;
             m.node_type = "IP4_6";
         }),
         7, "is_modem_ipv6_enabled: Breaking because modem is NOT enabled"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        mgmtapi_close(0);
        open_network(kExternal, "", r.stored);
        int answer = 7;
        EXPECT_EQ(validators::is_modem_ipv6_enabled(0, &answer), 0) << messages();
        EXPECT_EQ(answer, r.answer);
        if (r.info == nullptr) {
            EXPECT_TRUE(error_texts(0).empty()) << messages();
            continue;
        }
        EXPECT_EQ(error_texts(0), std::vector<std::string>{r.info}) << messages();
        EXPECT_EQ(error_codes(0), std::vector<int>{0}) << messages();
    }
}

// The validator given no settings refuses without a reason of its own.
TEST_F(ModemValidatorTest, NoSettingsAreRefusedWithoutAnEntry) {
    mgmtapi_free_errs(0);
    EXPECT_NE(validators::modem_validate(0, kModem, "modem", nullptr, nullptr), 0);
    EXPECT_TRUE(error_texts(0).empty()) << messages();
}

}  // namespace
