#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core_fixture.h"
#include "mgmtapi/core/read/config_read.h"
#include "mgmtapi/core/state/session.h"

namespace {

const std::string kMinimal = config_with("<alias-list/>");

class SessionTest : public CoreTest {};

std::string write_temp(const std::string &name, const std::string &content) {
    std::string path = ::testing::TempDir() + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

int private_copies_left(int id) {
    std::string prefix = std::to_string(id) + "_config.xml";
    int n = 0;
    if (DIR *dir = opendir("/tmp")) {
        while (struct dirent *e = readdir(dir))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) ++n;
        closedir(dir);
    }
    return n;
}

TEST_F(SessionTest, TableHoldsAHundredSessionsAndFreesASlotOnClose) {
    ASSERT_EQ(start(kMinimal), 0);
    for (int id = 1; id < MAX_SESSIONS; ++id) ASSERT_EQ(join(id), 0) << id;
    EXPECT_EQ(sessions_in_use(), MAX_SESSIONS);

    EXPECT_EQ(join(1000), -1);
    EXPECT_EQ(error_texts(1000), std::vector<std::string>{"exceeded maximum allowed session number: 100"})
        << "a refused start-up keeps its reason without a slot";

    mgmtapi_close(57);
    EXPECT_EQ(join(1000), 0);
    EXPECT_EQ(sessions_in_use(), MAX_SESSIONS);
}

TEST_F(SessionTest, LaterSessionsJoinTheLoadedDocument) {
    ASSERT_EQ(start(config_with("<alias-list><alias><name>a</name></alias></alias-list>")), 0);
    remember(5);
    ASSERT_EQ(mgmtapi_init(5, config_with("<alias-list/>").c_str(), kCatalogueDir.c_str()), 0);
    EXPECT_EQ(xpath_count(5, "/profile/alias-list/alias"), 1) << "the text of session 5 is ignored";

    ASSERT_EQ(mgmtapi_add_direct(5, "/profile/alias-list", "<alias><name>b</name></alias>", -1), 0);
    EXPECT_EQ(get("/profile/alias-list/alias[2]/name", 0), "<name>b</name>");
}

TEST_F(SessionTest, SecondStartOfSessionZeroReplacesDocumentAndDropsChanges) {
    ASSERT_EQ(start(config_with("<alias-list/>")), 0);
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", "<alias><name>a</name></alias>", -1), 0);
    ASSERT_EQ(start(config_with("<policy-list/>")), 0);
    EXPECT_EQ(xpath_count(0, "/profile/alias-list"), 0);
    EXPECT_EQ(xpath_count(0, "/profile/policy-list"), 1);
    EXPECT_EQ(mgmtapi_commit(0), -2) << "uncommitted commands are dropped";
}

TEST_F(SessionTest, StartupAddsAndLogsMissingSections) {
    // Everything but hotspot-list and dns-forwarding.
    std::string config =
        "<profile><sslvpn-list/><load-balance-list/><app-action-list/><policy-tag-list/><l2tp-list/>"
        "<policy-filter-list/><apps-block-profile-list/><gateway-wireless-controller/>"
        "<system-parameters><static-bind-ip-list/><static-arp-list/><terminal-service/>"
        "<traffic-flow-timers/></system-parameters></profile>";
    ASSERT_EQ(start(config), 0);
    EXPECT_EQ(get("/profile/hotspot-list"), "<hotspot-list/>");
    EXPECT_EQ(get("/profile/system-parameters/dns-forwarding/enabled"), "<enabled>0</enabled>");

    xmlDocPtr log = change_log_document();
    xpath_select commands(log, "/partial-update/command");
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(take(xpath_nodes_text(log, "string(/partial-update/command[1]/xpath)")), "<null>");
    EXPECT_EQ(get("/profile/hotspot-list"), "<hotspot-list/>");
    xpath_select first(log, "/partial-update/command[1][@action='add'][@pos='-1']"
                           "[xpath='/profile/hotspot-list']/data/hotspot-list");
    EXPECT_EQ(first.size(), 1);
    xpath_select second(log, "/partial-update/command[2][xpath='/profile/system-parameters/dns-forwarding']"
                            "/data/dns-forwarding/enabled");
    EXPECT_EQ(second.size(), 1);
}

TEST_F(SessionTest, SectionsUnderAMissingParentAreNotAdded) {
    ASSERT_EQ(start("<profile/>"), 0);
    EXPECT_EQ(xpath_count(0, "/profile/*"), 9) << "only the sections directly under /profile";
    EXPECT_EQ(xpath_count(0, "/profile/system-parameters"), 0);
    EXPECT_EQ(xpath_select(change_log_document(), "/partial-update/command").size(), 9);
}

TEST_F(SessionTest, JoiningSessionAddsNoSections) {
    ASSERT_EQ(start(config_with("")), 0);
    setenv("SKIP_VALIDATION", "1", 1);  // whole sections are otherwise protected
    ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/hotspot-list"), 0);
    ASSERT_EQ(join(2), 0);
    EXPECT_EQ(xpath_count(2, "/profile/hotspot-list"), 0);
}

TEST_F(SessionTest, BadBufferIsRefusedWithoutASlot) {
    EXPECT_EQ(start("<profile>"), -1);
    EXPECT_EQ(sessions_in_use(), 0);
    EXPECT_EQ(config_document(), nullptr);
}

TEST_F(SessionTest, ClosingTheLastSessionFreesTheDocument) {
    ASSERT_EQ(start(kMinimal), 0);
    mgmtapi_close(0);
    EXPECT_EQ(config_document(), nullptr);
    EXPECT_EQ(change_log_document(), nullptr);

    ASSERT_EQ(join(3), 0);
    EXPECT_EQ(take(mgmtapi_get(3, "/profile")), "<response>\n\n</response>\n");
    EXPECT_EQ(mgmtapi_add(3, "/profile", "<x/>", -1), -1);
    EXPECT_TRUE(has_error(3, "Failed to get root doc of config XML"));
}

TEST_F(SessionTest, CloseOfUnknownSessionReturnsZero) {
    EXPECT_EQ(mgmtapi_close(77), 0);
    ASSERT_EQ(start(kMinimal), 0);
    EXPECT_EQ(mgmtapi_close(77), 0);
    EXPECT_NE(config_document(), nullptr) << "another session still uses the document";
}

TEST_F(SessionTest, ErrorCountOfUnknownAndFreshSessions) {
    EXPECT_EQ(mgmtapi_getErrCnt(42), -1);
    EXPECT_EQ(mgmtapi_get_errs(42), nullptr);
    ASSERT_EQ(start(kMinimal), 0);
    EXPECT_EQ(mgmtapi_getErrCnt(0), 0);
}

TEST_F(SessionTest, SessionIdMinusOneIsNeverASession) {
    EXPECT_EQ(mgmtapi_init(-1, nullptr, nullptr), -1);
    EXPECT_EQ(sessions_in_use(), 0);
}

TEST_F(SessionTest, MissingSchemaDirectoryFailsStartup) {
    setenv("SCHEMA_LOCATION", "/nonexistent-schema-dir", 1);
    EXPECT_EQ(start(kMinimal), -1);
    EXPECT_EQ(sessions_in_use(), 0);
}

TEST_F(SessionTest, FileStartupReadsThroughARemovedPrivateCopy) {
    std::string path = write_temp("file-startup.xml", kMinimal);
    platform_set_location(LOCATION_CATALOGUE_FILE, (kCatalogueDir + "/error-message-en.def").c_str());
    remember(4);
    ASSERT_EQ(mgmtapi_init_file(4, path.c_str()), 0);
    EXPECT_EQ(xpath_count(4, "/profile/alias-list"), 1);
    EXPECT_EQ(private_copies_left(4), 0);
    std::remove(path.c_str());
}

// A configuration text is read in pieces: long texts, one in another
// encoding and one malformed far in read as their files do, byte for byte
// and with the same position of a fault.
TEST_F(SessionTest, TextStartupReadsAsTheFileDoes) {
    std::string aliases;
    for (int i = 0; aliases.size() < 100000; ++i)
        aliases += "<alias><name>alias-" + std::to_string(i) + "</name><description>item " + std::to_string(i) +
                   "</description></alias>";
    const std::string long_text = config_with("<alias-list>" + aliases + "</alias-list>");
    std::string malformed = long_text;
    malformed.insert(malformed.size() - 5000, "<");
    const struct {
        const char *what;
        std::string text;
        bool refused;
    } cases[] = {
        {"long", long_text, false},
        {"latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                        config_with("<alias-list><alias><name>caf\xe9</name></alias></alias-list>"),
         false},
        {"malformed far in", malformed, true},
    };
    platform_set_location(LOCATION_CATALOGUE_FILE, (kCatalogueDir + "/error-message-en.def").c_str());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write_temp("text-as-file.xml", c.text);
        remember(5);
        const int from_file = mgmtapi_init_file(5, path.c_str());
        const std::string file_dump = from_file == 0 ? get("/profile", 5) : "";
        const std::vector<std::string> file_errors = error_texts(5);
        mgmtapi_close(5);
        std::remove(path.c_str());
        const int from_text = start(c.text);
        EXPECT_EQ(from_text, from_file);
        if (!c.refused) {
            ASSERT_EQ(from_text, 0);
            EXPECT_EQ(get("/profile"), file_dump);
        } else {
            ASSERT_EQ(from_text, -1);
            const std::string file_prefix = "failed to parse config xml file: not well-formed at ";
            auto found = std::find_if(file_errors.begin(), file_errors.end(),
                                      [&](const std::string &e) { return e.rfind(file_prefix, 0) == 0; });
            ASSERT_NE(found, file_errors.end());
            const std::string at = found->substr(file_prefix.size());
            EXPECT_NE(at, "the end of the input");
            EXPECT_TRUE(has_error(0, "Unable to load buffer: not well-formed at " + at)) << at;
        }
        mgmtapi_close(0);
    }
}

// Where libxml2 holds a text in memory to other limits than a file, the
// text is judged as it always was: a text longer than a file may hold in
// one piece is taken, a name past the longest is refused where it starts.
TEST_F(SessionTest, TextStartupKeepsTheLimitsOfATextInMemory) {
    const struct {
        const char *what;
        std::string text;
        const char *refusal;  // nullptr: taken
    } cases[] = {
        {"text of 11,000,000 bytes", "<profile><a>" + std::string(11000000, 'x') + "</a></profile>", nullptr},
        {"name of 60,000 bytes", "<profile><" + std::string(60000, 'x') + "/></profile>",
         "Unable to load buffer: not well-formed at line 1, column 11"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const int started = start(c.text);
        if (c.refusal == nullptr) {
            EXPECT_EQ(started, 0);
        } else {
            EXPECT_EQ(started, -1);
            EXPECT_TRUE(has_error(0, c.refusal));
        }
        mgmtapi_close(0);
    }
}

TEST_F(SessionTest, FileStartupNeedsTheCatalogue) {
    std::string path = write_temp("file-startup-nocat.xml", kMinimal);
    platform_set_location(LOCATION_CATALOGUE_FILE, "/nonexistent/error-message.def");
    remember(4);
    EXPECT_EQ(mgmtapi_init_file(4, path.c_str()), -1);
    EXPECT_EQ(sessions_in_use(), 0);
    std::remove(path.c_str());
}

TEST_F(SessionTest, FileStartupFailuresCloseTheSession) {
    std::string empty = write_temp("empty.xml", "");
    std::string broken = write_temp("broken.xml", "<profile>");
    for (const std::string &path : {empty, broken, std::string("/nonexistent/config.xml")}) {
        remember(6);
        EXPECT_EQ(mgmtapi_init_file(6, path.c_str()), -1) << path;
        EXPECT_EQ(sessions_in_use(), 0);
        EXPECT_EQ(private_copies_left(6), 0);
    }
    std::remove(empty.c_str());
    std::remove(broken.c_str());
}

TEST_F(SessionTest, ReadWholeFileReportsEachFailure) {
    ASSERT_EQ(start(kMinimal), 0);
    std::string empty = write_temp("empty-read.xml", "");
    std::string content;
    struct {
        const char *path;
        std::vector<std::string> messages;  // the system's reason after the file's text, where there is one
    } cases[] = {
        {nullptr, {"Argument xmlFile is NULL"}},
        {"/nonexistent/file.xml",
         {"Unable to open XML file '/nonexistent/file.xml'",
          "The file '/nonexistent/file.xml' cannot be opened: No such file or directory"}},
        {empty.c_str(), {"Error reading XML file '" + empty + "'"}},
    };
    for (const auto &c : cases) {
        mgmtapi_free_errs(0);
        EXPECT_FALSE(read_whole_file(0, c.path, content));
        EXPECT_EQ(error_texts(0), c.messages);
    }
    std::string full = write_temp("full-read.xml", std::string("a\0b", 3));
    ASSERT_TRUE(read_whole_file(0, full.c_str(), content));
    EXPECT_EQ(content, std::string("a\0b", 3));
    std::remove(empty.c_str());
    std::remove(full.c_str());
}

TEST_F(SessionTest, ContextIsCopiedIntoTheSession) {
    mgmtapi_ctx ctx{};
    ctx.session_id = 0;
    ctx.platform_text = "T80";
    ctx.limit_1 = 50;
    ctx.limit_2 = -3;
    std::string config = kMinimal;
    ctx.config_text = config.c_str();
    ctx.catalogue_dir = kCatalogueDir.c_str();
    ctx.os_release = "12.11.0";
    ctx.reserved_text_1 = "r1";
    remember(0);
    ASSERT_EQ(mgmtapi_init_ctx(&ctx), 0);
    mgmt_session *s = session_slot(0);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(session_platform_text(0), "T80");
    EXPECT_STREQ(session_os_release(0), "12.11.0");
    EXPECT_EQ(s->limit_1, 50);
    EXPECT_EQ(s->limit_2, 0) << "limits are taken only when above 0";
    EXPECT_FALSE(s->platform_tag.has_value()) << "no platform answer and no default for a context";
    EXPECT_EQ(s->reserved_texts[0], "r1");
    EXPECT_EQ(xpath_count(0, "/profile/alias-list"), 1);
    EXPECT_EQ(mgmtapi_init_ctx(nullptr), -1);
}

TEST_F(SessionTest, PlainStartupUsesTheDefaultPlatformTag) {
    ASSERT_EQ(start(kMinimal), 0);
    ASSERT_TRUE(session_slot(0)->platform_tag.has_value());
    EXPECT_EQ(*session_slot(0)->platform_tag, "zrn5");
}

TEST_F(SessionTest, ContextFileStartupCopiesTheContextAndReadsTheFile) {
    std::string path = write_temp("ctx-file.xml", kMinimal);
    platform_set_location(LOCATION_CATALOGUE_FILE, (kCatalogueDir + "/error-message-en.def").c_str());
    mgmtapi_ctx ctx{};
    ctx.session_id = 12;
    ctx.os_release = "2026.1.0";
    remember(12);
    ASSERT_EQ(mgmtapi_init_ctx_file(&ctx, path.c_str()), 0);
    EXPECT_STREQ(session_os_release(12), "2026.1.0");
    EXPECT_EQ(xpath_count(12, "/profile/alias-list"), 1);
    mgmt_err_catalog(12, 11);
    EXPECT_EQ(error_texts(12), std::vector<std::string>{"Failed to add the configuration object."});
    std::remove(path.c_str());
}

TEST_F(SessionTest, ContextFileStartupRefusesMissingArguments) {
    mgmtapi_ctx ctx{};
    EXPECT_EQ(mgmtapi_init_ctx_file(nullptr, "/tmp/x.xml"), -1);
    EXPECT_EQ(mgmtapi_init_ctx_file(&ctx, nullptr), -1);
    EXPECT_EQ(sessions_in_use(), 0);
}

}  // namespace

namespace {

TEST_F(SessionTest, AJoiningSessionKeepsTheUncommittedCommandsOfTheOthers) {
    ASSERT_EQ(start(kMinimal), 0);
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile/alias-list", "<alias><name>a</name></alias>", -1), 0);
    std::string log = take(_mgmtapi_get_change_log(0));
    ASSERT_EQ(join(4), 0);
    EXPECT_EQ(take(_mgmtapi_get_change_log(4)), log);
    EXPECT_EQ(mgmtapi_commit(4), 0) << "the add is still there to commit";
}

}  // namespace
