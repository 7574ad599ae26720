// Messages that say what to do: each refusal a newcomer meets first leaves,
// besides its own text, an entry that names the remedy (the setting, the
// call, the position or count), and none quotes a fragment or a secret.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "abs_fixture.h"
#include "mgmtapi/bindings/alias_list.h"

namespace {

// Spelled so that it cannot occur in a message by chance: finding it means that the message quoted
// the password.
const char *const kSecret = "Secret-Pa55-w0rd";

// One refusal to provoke: prepare sets the scene, call makes the refused request, and the two
// lists say what the session's messages must and must not contain.
struct message_case {
    const char *what;
    // Naming the class here also declares it, since its definition comes further down and a case
    // only needs a reference to it.
    std::function<void(class MessagesTest &)> prepare;  // may start the session
    std::function<bool(int session)> call;             // true when the call failed as it should
    int session;                                       // whose list holds the reasons
    std::vector<std::string> remedies;                 // parts some entry must hold
    std::vector<std::string> never;                    // parts no entry may hold
};

// Adds an empty directory and a configuration file on disk to the abstract-object fixture. Its
// members are public because the lambdas of the table reach the fixture through a reference to
// this class, which gives no access to protected ones.
class MessagesTest : public AbsObjectTest {
public:
    void SetUp() override {
        AbsObjectTest::SetUp();
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array and
        // is copied only after the call.
        char dir[] = "/tmp/mgmtapi-messages-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        empty_dir_ = dir;
        // Lies beside the directory, not in it: the directory has to stay empty for the schema
        // cases and for its removal.
        config_file_ = empty_dir_ + "-config.xml";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // a test reads it.
        std::ofstream(config_file_) << config_with("<alias-list/>");
    }
    void TearDown() override {
        unlink(config_file_.c_str());
        // rmdir removes only an empty directory, so a test that puts a file there has to delete it
        // again.
        rmdir(empty_dir_.c_str());
        unsetenv("SCHEMA_LOCATION");
        AbsObjectTest::TearDown();
    }
    void open_body(const std::string &body, const std::string &system = "") { open(body, system); }

    std::string empty_dir_, config_file_;
};

// Joins the session's entries with a line break after each, so a searched part has to lie within
// one entry and cannot match across two.
std::string all_texts(int session) {
    std::string all;
    for (const std::string &text : error_texts(session)) all += text + "\n";
    return all;
}

// Yields the same account on each call, so adding it twice makes the second add a duplicate of the
// id.
std::string account_with_secret() {
    return std::string("<abs-account><id>carol</id><password>") + kSecret +
           "</password><idle-timeout>60</idle-timeout><session-timeout>0</session-timeout><role-list><role>end user"
           "</role></role-list></abs-account>";
}
// The name is unusual on purpose: rows that add this alias list it among the parts that must not
// appear, which shows that the message does not quote the fragment.
const std::string kAlias = "<alias><name>mail-relay-7</name><property>0</property><alias-member-list/></alias>";

// Runs the table row by row. Each row starts from the state the end of the loop restores, so rows
// can be added or moved without regard to their neighbours.
TEST_F(MessagesTest, EachRefusalNamesItsRemedy) {
    const message_case cases[] = {
        {"no schema anywhere (a staged install)",
         [](MessagesTest &t) {
             // With the variable unset and the schema location pointed at the empty directory, the
             // search finds nothing, and the message has to list the places and the ways to set
             // one.
             unsetenv("SCHEMA_LOCATION");
             platform_set_location(LOCATION_SCHEMA_DIR, t.empty_dir_.c_str());
         },
         [](int) { return mgmtapi_init(0, config_with("").c_str(), kCatalogueDir.c_str()) == -1; }, 0,
         {"No XSD files found.", "/tmp/mgmtapi-messages-", platform_installed_schema_dir(), "SCHEMA_LOCATION",
          "mgmtapi_set_schema_location", "pkg-config --variable=schemadir mgmtapi"},
         {}},
        {"SCHEMA_LOCATION names an empty directory",
         [](MessagesTest &t) { setenv("SCHEMA_LOCATION", t.empty_dir_.c_str(), 1); },
         [](int) { return mgmtapi_init(0, config_with("").c_str(), kCatalogueDir.c_str()) == -1; }, 0,
         {"SCHEMA_LOCATION names '/tmp/mgmtapi-messages-", "unset it"}, {}},
        {"mgmtapi_set_schema_location names an empty directory",
         [](MessagesTest &t) {
             // The variable is cleared so that the directory set by the call is the one used. The
             // start is made as session 3, so the reason has to be in that session's list, not in
             // session 0's.
             unsetenv("SCHEMA_LOCATION");
             mgmtapi_set_schema_location(t.empty_dir_.c_str());
         },
         [](int) { return mgmtapi_init(3, nullptr, nullptr) == -1; }, 3, {"mgmtapi_set_schema_location named '"}, {}},
        {"an add into a list the configuration lacks",
         [](MessagesTest &t) { t.open_body(""); },
         [](int) { return mgmtapi_add(0, "/profile/alias-list", kAlias.c_str(), -1) == -1; }, 0,
         {"The configuration has no /profile/alias-list",
          "mgmtapi_update_add(session, \"/profile/alias-list\", \"<alias-list/>\")"},
         {"mail-relay-7"}},
        {"a second account of an id quotes no password",
         [](MessagesTest &t) {
             // The first add belongs to the preparation, and its messages are dropped, so the ones
             // read later come from the refused second add.
             t.open_body("<auth-group-list/>");
             mgmtapi_add(0, "/profile/abs-account-list", account_with_secret().c_str(), -1);
             mgmtapi_free_errs(0);
         },
         [](int) { return mgmtapi_add(0, "/profile/abs-account-list", account_with_secret().c_str(), -1) == -1; },
         0, {"carol"}, {kSecret}},
        {"a position past the end",
         [](MessagesTest &t) {
             // One item is stored, so position 5 is out of range and the message works out 1 to 1
             // from the count. The row for an empty list has no range to offer and says so
             // instead.
             t.open_body("<alias-list><alias><name>a</name><alias-member-list/></alias></alias-list>");
         },
         [](int) { return mgmtapi_add(0, "/profile/alias-list", kAlias.c_str(), 5) == -1; }, 0,
         {"Failed to add xml string", "Position 5 names no item: /profile/alias-list holds 1, so give 1 to 1",
          "MGMTAPI_LAST_POSITION (-1)"},
         {"mail-relay-7"}},
        {"a position in an empty list",
         [](MessagesTest &t) { t.open_body("<alias-list/>"); },
         [](int) { return mgmtapi_add(0, "/profile/alias-list", kAlias.c_str(), 1) == -1; }, 0,
         {"Position 1 names no item: /profile/alias-list is empty", "MGMTAPI_LAST_POSITION (-1)"}, {"mail-relay-7"}},
        {"a section no schema is named after, given at /profile",
         [](MessagesTest &t) { t.open_body(""); },
         [](int) { return mgmtapi_add(0, "/profile", "<traffic-flow-timers><udp-timeout/></traffic-flow-timers>", -1) == -1; },
         0,
         {"Unable to determine xsd file for \"/profile\"", "named after it, traffic-flow-timers.xsd",
          "check the section's name"},
         {"udp-timeout"}},
        {"an add at an XPath no schema is named after",
         [](MessagesTest &t) { t.open_body(""); },
         [](int) { return mgmtapi_add(0, "/profile/no-such-list", kAlias.c_str(), -1) == -1; }, 0,
         {"Unable to determine xsd file", "is named after a step of /profile/no-such-list",
          "e.g. /profile/alias-list for an <alias>"},
         {"mail-relay-7"}},
        {"an update of one field of a list's item",
         [](MessagesTest &t) {
             // The slash in the quoted name a/b of the update's path is not a step boundary, so
             // the remedy still has to name alias as the element to send. No stored item has that
             // name, yet the reason given is the schema's.
             t.open_body("<alias-list><alias><name>a</name><alias-member-list/></alias></alias-list>");
         },
         [](int) {
             return mgmtapi_update(0, "/profile/alias-list/alias[name='a/b']/description",
                                   "<description>x</description>") == -1;
         },
         0,
         {"Element 'description': This element is not expected. Expected is ( alias ). To change one field, send "
          "the whole <alias> element to its own XPath."},
         {}},
        {"an update of one field of a settings block",
         [](MessagesTest &t) {
             // The second argument fills the system section. Sending a single field of the block
             // is refused because the schema expects the block as a whole.
             t.open_body("", "<misc-global-setting><auto-order-enabled>0</auto-order-enabled></misc-global-setting>");
         },
         [](int) {
             return mgmtapi_update(0, "/profile/system-parameters/misc-global-setting/auto-order-enabled",
                                   "<auto-order-enabled>1</auto-order-enabled>") == -1;
         },
         0, {"Element 'misc-global-setting': Missing child element(s).", "send the whole <misc-global-setting> element"},
         {}},
        {"a whole item at its own XPath names no other element to send",
         [](MessagesTest &t) {
             // Here the caller already sends the whole item to its own path, so advice to do that
             // would mislead; the row therefore forbids that sentence.
             t.open_body("<alias-list><alias><name>a</name><alias-member-list/></alias></alias-list>");
         },
         [](int) {
             return mgmtapi_update(0, "/profile/alias-list/alias[name='a']",
                                   "<alias><name>a</name><bogus/><alias-member-list/></alias>") == -1;
         },
         0, {"Element 'bogus': This element is not expected."}, {"send the whole"}},
        {"manual ordering while automatic ordering is on",
         [](MessagesTest &t) {
             // The flag is 1, so the order is kept automatically and a manual order is refused;
             // the row after this one leaves the setting out altogether, which needs a different
             // message.
             t.open_body("", "<misc-global-setting><auto-order-enabled>1</auto-order-enabled></misc-global-setting>");
         },
         [](int) { return mgmtapi_manual_order_policy(0, "<names><name>P</name></names>", 0) == -1; }, 0,
         {"Policy auto-order flag enabled!", "auto-order-enabled to 0"}, {}},
        {"manual ordering without the setting",
         [](MessagesTest &t) { t.open_body(""); },
         [](int) { return mgmtapi_manual_order_policy(0, "<names><name>P</name></names>", 0) == -1; }, 0,
         {"auto-order-enabled", "has no such setting"}, {}},
        {"a unique name among the items of an item XPath",
         [](MessagesTest &t) {
             t.open_body("<alias-list><alias><name>P.1</name><alias-member-list/></alias></alias-list>");
         },
         [](int) {
             // The path selects an item, while the call looks for a free name among a list's
             // children. The refusal shows as a null result.
             char *name = mgmtapi_get_unique_name(0, "/profile/alias-list/alias[name='P.1']", "P", nullptr);
             mgmtapi_free(name);
             return name == nullptr;
         },
         0, {"takes the XPath of a list, not of its items: /profile/alias-list/alias[name='P.1']"}, {}},
        {"typed access before any session",
         [](MessagesTest &) {},
         [](int) {
             // The three calls report failure in three ways: a status code, a null pointer and a
             // count of 0. No session is open, and the reason is read from session 0's list.
             Alias_List_Type list;
             mgmt_list items{};
             return _mgmtapi_new_cobj(alias_list_init, &list) == MGMT_BIND_NO_CONTEXT &&
                    _mgmtapi_mem_alloc(16) == nullptr && _mgmtapi_append_cobj(alias_list_append, &items, &list) == 0;
         },
         0, {"Typed access needs an open session: start one with mgmtapi_init first"}, {}},
        {"typed validation before any session reports to the given session",
         [](MessagesTest &) {},
         [](int) {
             // Validation is told which session to report to, so the reason goes to list 7
             // although no such session is open, and the fragment is not quoted in it.
             Alias_List_Type list;
             return _mgmtapi_xml2c_4validate(7, alias_list_decode, alias_list_init, "alias-list",
                                             "<alias-list><alias><name>x</name></alias></alias-list>", &list) != 0;
         },
         7, {"Typed access needs an open session"}, {"<name>x</name>"}},
    };
    // Prepares, calls, checks the messages and then undoes whatever a row may have set.
    for (const message_case &c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare(*this);
        remember(c.session);
        EXPECT_TRUE(c.call(c.session));
        // Copied out before the list is emptied and the sessions are closed, as the checks below
        // still need the texts.
        const std::string texts = all_texts(c.session);
        // Each part may be found in a different entry, since a refusal leaves its own text beside
        // the one that names the remedy.
        for (const std::string &part : c.remedies) EXPECT_NE(texts.find(part), std::string::npos) << part << "\n" << texts;
        for (const std::string &part : c.never) EXPECT_EQ(texts.find(part), std::string::npos) << part << "\n" << texts;
        mgmtapi_free_errs(c.session);
        // These are the session numbers the table uses; a row that starts another has to add it
        // here.
        for (int id : {0, 3, 7}) mgmtapi_close(id);
        // From here on the locations that rows change are put back. Without this the empty
        // directory of one row would make the start fail in the next.
        platform_set_location(LOCATION_SCHEMA_DIR, nullptr);
        platform_set_location(LOCATION_CATALOGUE_FILE, nullptr);
        mgmtapi_set_schema_location("");
        // Some rows unset the variable or point it at the empty directory, while the later ones
        // need the real schemas to open their configuration.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
    }
}

// Starting from a file passes no catalogue directory, so the catalogue is looked for in its
// configured and installed places. The message has to name both files, the variable that sets the
// place, and the failure itself.
TEST_F(MessagesTest, FileStartUpWithoutACatalogueNamesItsSetting) {
    // Nothing is ever put into this directory, so the file named here does not exist.
    platform_set_location(LOCATION_CATALOGUE_FILE, (empty_dir_ + "/none.def").c_str());
    struct stat installed;
    // On a machine with an installed catalogue the start would find that one and the refusal could
    // not be provoked.
    if (stat(platform_installed_catalogue(), &installed) == 0) GTEST_SKIP() << "an installed catalogue is found";
    remember(0);
    ASSERT_EQ(mgmtapi_init_file(0, config_file_.c_str()), -1);
    const std::string texts = all_texts(0);
    for (const std::string &part : {empty_dir_ + "/none.def", std::string(platform_installed_catalogue()),
                                   std::string("MGMTAPI_CATALOGUE_FILE"), std::string("failed to load resource file")})
        EXPECT_NE(texts.find(part), std::string::npos) << part << "\n" << texts;
}

// The remedy a missing list names works: after it the same add succeeds.
TEST_F(MessagesTest, TheMissingListRemedyMakesTheAddSucceed) {
    open("");
    // Fails first for want of the list, which shows that the success below is owed to the remedy.
    ASSERT_EQ(mgmtapi_add(0, "/profile/alias-list", kAlias.c_str(), -1), -1);
    // The same call and arguments that the message for a missing list spells out.
    ASSERT_EQ(mgmtapi_update_add(0, "/profile/alias-list", "<alias-list/>"), 0) << messages();
    EXPECT_EQ(mgmtapi_add(0, "/profile/alias-list", kAlias.c_str(), -1), 0) << messages();
    // Checks the stored configuration as well as the return value: the alias has to be there once.
    EXPECT_EQ(count("/profile/alias-list/alias[name='mail-relay-7']"), 1);
}

}  // namespace
