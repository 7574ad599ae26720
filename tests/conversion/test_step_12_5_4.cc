// Release 12.5.4 through mgmtapi_conversion_main: web-filter server
// time-outs bounded, the anti-spam exception's new domain, the service
// exceptions and authentication groups for memberships that only the
// built-in VPN user groups held.
#include <string>
#include <vector>

#include "../core/markup_helpers.h"
#include "conversion_fixture.h"

namespace {

const std::string kHelpers = "/profile/proxy-helper-list/proxy-helper";
const std::string kExceptions = "/profile/system-parameters/blocked-ip-exception-list/exception-ip";
const std::string kGroups = "/profile/auth-group-list/auth-group";

const std::vector<std::string> kDnsAddresses = {
    "192.0.2.53",     "192.0.2.54",     "192.0.2.153",  "192.0.2.154",  "198.51.100.53",
    "198.51.100.54",  "198.51.100.153", "198.51.100.154", "203.0.113.53", "203.0.113.54",
};
const std::vector<std::string> kServiceDomains = {"*.dnswatch.quorvane.com", "*.resolvecheck.net"};
const std::vector<std::string> kOlderIot = {"iot-us.qvc.quorvane.com", "iot-eu.qvc.quorvane.com",
                                            "iot-ap.qvc.quorvane.com"};

std::string helper(const std::string &name, int type, int timeout) {
    return "<proxy-helper>" + el("proxy-name", escaped(name)) +
           "<proxy-description>d</proxy-description><property>0</property>" + el("proxy-type", std::to_string(type)) +
           "<sitegate><server-list/>" + el("server-timeout", std::to_string(timeout)) +
           "<server-bypass>0</server-bypass><cache-size>0</cache-size>"
           "<exceptions><fallthrough><allow/></fallthrough></exceptions></sitegate></proxy-helper>";
}
std::string domain_exception(const std::string &domain, const std::string &description = "mine") {
    return "<exception-ip><ip-type>7</ip-type>" + el("domain", escaped(domain)) + el("description", escaped(description)) +
           "<reason>0</reason></exception-ip>";
}
std::string host_exception(const std::string &address) {
    return "<exception-ip><ip-type>1</ip-type>" + el("host-ip-addr", address) +
           "<description>mine</description><reason>0</reason></exception-ip>";
}
std::string blocked(const std::string &exceptions) {
    return el("system-parameters", el("blocked-ip-exception-list", exceptions));
}

// An item of an authentication group: a user or membership of a domain, or
// a nested group.
std::string user(const char *id_element, const std::string &id, const std::string &domain, int type = 1) {
    return "<item>" + el("type", std::to_string(type)) + el(id_element, escaped(id)) + el("auth-domain", escaped(domain)) +
           "</item>";
}
std::string group(const std::string &name, const std::string &items) {
    return "<auth-group>" + el("name", escaped(name)) + "<property>0</property>" +
           (items.empty() ? "" : el("auth-group-item", items)) + "</auth-group>";
}

}  // namespace

class Step1254Test : public ConversionTest {
protected:
    int convert_1254(const std::string &body) { return convert_body("12.5.3", body, "12.5.4"); }
};

TEST_F(Step1254Test, WebFilterTimeoutsAreBounded) {
    struct row {
        const char *what;
        int type, before;
        const char *after, *bypass;  // server-bypass "0" stays only when nothing was written
    } rows[] = {
        {"below", 6, 10, "15", "false"},
        {"above", 6, 900, "600", "false"},
        {"just outside", 6, 601, "600", "false"},
        {"just below", 6, 14, "15", "false"},
        {"in range", 6, 300, "300", "0"},
        {"at the bounds", 6, 15, "15", "0"},
        {"another helper type", 5, 10, "10", "0"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_1254(el("proxy-helper-list", helper("it's wf", r.type, r.before))), 0) << error_text();
        EXPECT_EQ(converted_text(kHelpers + "/sitegate/server-timeout"), r.after);
        EXPECT_EQ(converted_text(kHelpers + "/sitegate/server-bypass"), r.bypass);
    }
}

TEST_F(Step1254Test, OnlyTheFirstAntiSpamExceptionMovesToTheNewDomain) {
    ASSERT_EQ(convert_1254(blocked(domain_exception("*.spamgrade-classify.com", "first") +
                                   domain_exception("*.spamgrade-classify.com", "second"))),
              0)
        << error_text();
    EXPECT_EQ(converted_text(kExceptions + "[1]/domain"), "*.spamgrade.org");
    EXPECT_EQ(converted_text(kExceptions + "[1]/description"), "first");
    EXPECT_EQ(converted_text(kExceptions + "[2]/domain"), "*.spamgrade-classify.com");
}

TEST_F(Step1254Test, ServiceExceptionsAreAddedOnceAndOlderIotEntriesGo) {
    std::string all;
    for (const std::string &d : kServiceDomains) all += domain_exception(d);
    for (const std::string &a : kDnsAddresses) all += host_exception(a);
    all += host_exception("203.0.113.254");
    std::string older;
    for (const std::string &h : kOlderIot) older += domain_exception(h);
    const std::string current = domain_exception("iot.us.qvc.quorvane.com");
    struct row {
        const char *what;
        std::string before;
        int count;
    } rows[] = {
        {"an empty list", "", 13},
        {"every entry present, older IoT entries twice", older + all + older + current, 14},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_1254(blocked(r.before)), 0) << error_text();
        EXPECT_EQ(converted_count(kExceptions), r.count);
        for (const std::string &h : kOlderIot) EXPECT_EQ(converted_count(kExceptions + "[domain='" + h + "']"), 0);
        for (const std::string &d : kServiceDomains) EXPECT_EQ(converted_count(kExceptions + "[domain='" + d + "']"), 1);
        for (const std::string &a : kDnsAddresses)
            EXPECT_EQ(converted_count(kExceptions + "[ip-type=1 and host-ip-addr='" + a + "']"), 1);
    }
    // The form of the added entries, in order.
    ASSERT_EQ(convert_1254(blocked("")), 0) << error_text();
    struct added {
        int position;
        const char *type, *element, *value, *description;
    } entries[] = {
        {1, "7", "domain", "*.dnswatch.quorvane.com", "Default exception for Quorvane Services"},
        {2, "7", "domain", "*.resolvecheck.net", "Default exception for Quorvane Services"},
        {3, "1", "host-ip-addr", "192.0.2.53", "DNS Service"},
        {12, "1", "host-ip-addr", "203.0.113.54", "DNS Service"},
        {13, "1", "host-ip-addr", "203.0.113.254", "Black Hole"},
    };
    for (const added &e : entries) {
        SCOPED_TRACE(e.value);
        const std::string at = kExceptions + "[" + std::to_string(e.position) + "]";
        EXPECT_EQ(converted_text(at + "/ip-type"), e.type);
        EXPECT_EQ(converted_text(at + "/" + e.element), e.value);
        EXPECT_EQ(converted_text(at + "/description"), e.description);
        EXPECT_EQ(converted_text(at + "/reason"), "0");
    }
}

TEST_F(Step1254Test, MembershipsOnlyBuiltInGroupsHeldGetAGroup) {
    const std::string m = user("membership-id", "it's staff", "RADIUS");
    struct row {
        const char *what;
        std::string groups;
        int added;
    } rows[] = {
        {"held by one built-in group", group("SSLVPN-Users", m), 1},
        {"held by two built-in groups", group("SSLVPN-Users", m) + group("IKEv2-Users", m), 1},
        {"also held by a group of the user's", group("SSLVPN-Users", m) + group("mine", m), 0},
        {"held elsewhere under another type", group("SSLVPN-Users", m) +
                                                  group("mine", user("membership-id", "it's staff", "RADIUS", 2)),
         0},
        {"held elsewhere in another domain", group("L2TP-Users", m) +
                                                 group("mine", user("membership-id", "it's staff", "Other")),
         1},
        {"a membership naming a built-in group", group("SSLVPN-Users", user("membership-id", "L2TP-Users", "RADIUS")),
         0},
        {"a user entry", group("SSLVPN-Users", user("user-id", "alice", "RADIUS")), 0},
        {"a group of another name", group("Staff", m), 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(convert_1254(el("auth-group-list", group("it's staff.1", "") + r.groups)), 0) << error_text();
        const std::string made = kGroups + "[name=\"it's staff.2\"]";
        EXPECT_EQ(converted_count(made), r.added);
        if (r.added == 0) continue;
        EXPECT_EQ(converted_text(kGroups + "[last()]/name"), "it's staff.2");
        EXPECT_EQ(converted_count(made + "/description"), 1);
        EXPECT_EQ(converted_text(made + "/description"), "");
        EXPECT_EQ(converted_text(made + "/property"), "0");
        EXPECT_EQ(converted_count(made + "/auth-group-item/item"), 1);
        EXPECT_EQ(converted_text(made + "/auth-group-item/item/type"), "1");
        EXPECT_EQ(converted_text(made + "/auth-group-item/item/membership-id"), "it's staff");
        EXPECT_EQ(converted_text(made + "/auth-group-item/item/auth-domain"), "RADIUS");
        EXPECT_EQ(converted_text(made + "/enable-login-setting"), "0");
        EXPECT_EQ(converted_text(made + "/login-setting/login-option"), "1");
        EXPECT_EQ(converted_text(made + "/login-setting/login-limit"), "0");
        EXPECT_EQ(converted_count(made + "/enforcement-check-options"), 0);
    }
}

TEST_F(Step1254Test, ListsThatDoNotDecodeStopTheConversion) {
    struct row {
        const char *what;
        std::string body;
    } rows[] = {
        {"a helper list", el("proxy-helper-list", "<proxy-helper><proxy-name>x</proxy-name></proxy-helper>")},
        {"an exception list", blocked("<exception-ip><ip-type>seven</ip-type></exception-ip>")},
        {"a group list", el("auth-group-list", "<auth-group><property>0</property></auth-group>")},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_NE(convert_1254(r.body), 0);
        EXPECT_EQ(converted_count("/profile"), -1);
    }
}

TEST_F(Step1254Test, AConfigurationWithoutTheSectionsPasses) {
    ASSERT_EQ(convert_1254(""), 0) << error_text();
    EXPECT_EQ(converted_count("/profile/system-parameters"), 0);
}
