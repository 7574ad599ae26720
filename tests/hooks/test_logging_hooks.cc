// The log servers' passwords are stored enciphered by every road a write
// can take, read back in clear, and never shown in a message.
#include "../core/cipher_fixture.h"
#include "network_fixture.h"

namespace {

const std::string kLogging = "/profile/system-parameters/common-logging";

std::string server(const char *tag, const std::string &host, const std::string &password) {
    return std::string("<") + tag + "><host>" + host + "</host><port>4115</port><password>" + password +
           "</password></" + tag + ">";
}

std::string logging(const std::string &main, const std::string &backup, const std::string &secondary,
                    const std::string &secondary_backup) {
    return "<common-logging><enabled>1</enabled><encryption>1</encryption>" +
           server("log-server", "203.0.113.50", main) + "<backup-log-server-list>" +
           server("backup-log-server", "203.0.113.51", backup) + "</backup-log-server-list>" +
           server("secondary-log-server", "203.0.113.60", secondary) + "<secondary-backup-log-server-list>" +
           server("secondary-backup-log-server", "203.0.113.61", secondary_backup) +
           "</secondary-backup-log-server-list></common-logging>";
}

class LoggingHooks : public NetworkHookTest {
protected:
    void open_logging(const std::string &section) { open("", section); }
    std::string stored(const std::string &path) { return get((kLogging + path + "/text()").c_str()); }
    cipher_scope cipher_;
};

TEST_F(LoggingHooks, EveryServerPasswordIsStoredEncipheredByEveryRoad) {
    const std::string stored_section = logging(enciphered("m"), enciphered("b"), enciphered("s"), enciphered("sb"));
    struct {
        const char *road;
        bool add, unvalidated;  // the schema takes the section only as a whole
        std::string xpath, fragment, stored_at, secret;
    } cases[] = {
        {"the section at its XPath", false, false, kLogging, logging("m1", "b1", "s1", "sb1"),
         "/log-server/password", "m1"},
        {"the section, its backups", false, false, kLogging, logging("m1", "b1", "s1", "sb1"),
         "/backup-log-server-list/backup-log-server/password", "b1"},
        {"the section, its secondary", false, false, kLogging, logging("m1", "b1", "s1", "sb1"),
         "/secondary-log-server/password", "s1"},
        {"the section, its secondary backups", false, false, kLogging, logging("m1", "b1", "s1", "sb1"),
         "/secondary-backup-log-server-list/secondary-backup-log-server/password", "sb1"},
        {"one server at its XPath", false, true, kLogging + "/secondary-log-server",
         server("secondary-log-server", "203.0.113.62", "s2"), "/secondary-log-server/password", "s2"},
        {"an item added at its list", true, true, kLogging + "/backup-log-server-list",
         server("backup-log-server", "203.0.113.52", "b2"), "/backup-log-server-list/backup-log-server[2]/password",
         "b2"},
        {"an item at its XPath", false, true, kLogging + "/backup-log-server-list/backup-log-server[1]",
         server("backup-log-server", "203.0.113.53", "b3"), "/backup-log-server-list/backup-log-server/password", "b3"},
        {"a whole list at its XPath", false, true, kLogging + "/secondary-backup-log-server-list",
         "<secondary-backup-log-server-list>" + server("secondary-backup-log-server", "203.0.113.63", "sb&amp;2") +
             "</secondary-backup-log-server-list>",
         "/secondary-backup-log-server-list/secondary-backup-log-server/password", "sb&2"},
        {"a lone password", false, true, kLogging + "/log-server/password", "<password>m&lt;4</password>",
         "/log-server/password", "m<4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.road);
        open_logging(stored_section);
        if (c.unvalidated) setenv("SKIP_VALIDATION", "1", 1);
        const int rc = c.add ? mgmtapi_add(0, c.xpath.c_str(), c.fragment.c_str(), -1)
                             : mgmtapi_update(0, c.xpath.c_str(), c.fragment.c_str());
        unsetenv("SKIP_VALIDATION");
        EXPECT_EQ(rc, 0) << messages();
        EXPECT_EQ(stored(c.stored_at), escaped(enciphered(c.secret)));
        EXPECT_EQ(count(kLogging + "//password[.='" + c.secret + "']"), 0) << "stored in clear";
        mgmtapi_close(0);
    }
}

TEST_F(LoggingHooks, TheSectionWrittenWithItsParentIsEnciphered) {
    open_logging("");
    ASSERT_EQ(mgmtapi_add(0, "/profile/system-parameters", logging("m", "b", "s", "sb").c_str(), -1), 0)
        << messages();
    EXPECT_EQ(stored("/log-server/password"), enciphered("m"));
    EXPECT_EQ(stored("/secondary-backup-log-server-list/secondary-backup-log-server/password"), enciphered("sb"));
}

TEST_F(LoggingHooks, ReadsAnswerEveryPasswordInClearAndLeaveTheStoredForm) {
    open_logging(logging(enciphered("m"), enciphered("b"), enciphered("s"), ""));
    const std::string section = read(kLogging.c_str());
    EXPECT_EQ(value_in(section, "/common-logging/log-server/password"), "m");
    EXPECT_EQ(value_in(section, "/common-logging/backup-log-server-list/backup-log-server/password"), "b");
    EXPECT_EQ(value_in(section, "/common-logging/secondary-log-server/password"), "s");
    EXPECT_EQ(value_in(section, "//secondary-backup-log-server/host"), "203.0.113.61")
        << "a server without a password is read";
    EXPECT_EQ(value_in(read((kLogging + "/backup-log-server-list").c_str()),
                       "/backup-log-server-list/backup-log-server/password"),
              "b");
    EXPECT_EQ(value_in(read((kLogging + "/log-server").c_str()), "/log-server/password"), "m");
    EXPECT_EQ(value_in(read((kLogging + "/log-server/password").c_str()), "/password"), "m");
    EXPECT_EQ(value_in(read("/profile/system-parameters"), "//common-logging/log-server/password"), "m");
    EXPECT_EQ(read((kLogging + "/log-server/host").c_str()), "<host>203.0.113.50</host>");
    EXPECT_EQ(stored("/log-server/password"), enciphered("m"));

    mgmtapi_free_errs(0);
    EXPECT_EQ(read((kLogging + "/nothing").c_str()), "<null>");
    EXPECT_TRUE(has_error(0, "Can't find the node in config file .")) << messages();
}

TEST_F(LoggingHooks, APasswordTheCipherCannotTakeFailsWithoutTraceOrEcho) {
    open_logging(logging(enciphered("m"), enciphered("b"), enciphered("s"), enciphered("sb")));
    mgmtapi_free_errs(0);
    EXPECT_REFUSED_WITHOUT_TRACE(
        mgmtapi_update(0, kLogging.c_str(), logging("m", "b", "s", "refused-secret").c_str()));
    const std::string said = messages();
    EXPECT_NE(said.find("encrypt password failed"), std::string::npos) << said;
    EXPECT_EQ(said.find("refused-secret"), std::string::npos) << said;

    // A stored form the cipher cannot read answers nothing.
    open_logging(logging("+not-enciphered", enciphered("b"), enciphered("s"), enciphered("sb")));
    mgmtapi_free_errs(0);
    EXPECT_EQ(read(kLogging.c_str()), "<null>");
    EXPECT_TRUE(has_error(0, "decrypt password failed")) << messages();
    EXPECT_TRUE(has_error(0, "the stored log-server/password of common-logging cannot be deciphered")) << messages();
    EXPECT_EQ(messages().find("not-enciphered"), std::string::npos) << messages();
}

}  // namespace
