/*
 * Checks the handler kit from its string helpers up to its writes into a running configuration.
 * The plain cases need no session: they compare XPaths that are built, rewritten or read back with
 * the texts expected. The others start session 0 from a small configuration, write to it through
 * the kit, and read the stored text back. Where the kit takes a value both as text and as a tree,
 * both forms are written to the same place and the two stored results compared. Refusals are
 * judged by the return value together with the session's error list, so that list is emptied
 * before a call whose entries matter.
 */
#include "mgmtapi/kit/handler_kit.h"

#include <cstdlib>

#include "abs_fixture.h"
#include "core_fixture.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/core/state/request.h"
#include "mgmtapi/core/state/session.h"
#include "mgmtapi/platform/library_platform.h"

namespace {

// Each pair of braces takes the next value: a string becomes an XPath literal, a number is written
// bare. A string without an apostrophe goes in single quotes. One with an apostrophe is cut there
// and joined by concat, since XPath 1.0 has no escape inside a literal: it's becomes 'it', "'" and
// 's'.
TEST(KitXpath, ValuesAreQuotedByConstruction) {
    // The value that starts and ends with an apostrophe gives empty pieces at both ends of its
    // concat, and its bar and brackets stay data instead of adding a second path. The refused rows
    // are too few values, too many values, a string holding a NUL byte, and a null pointer.
    struct {
        // Empty when the path was refused, so a caller has to test it before using the text.
        kit::built_xpath built;
        const char *expected;  // nullptr: refused
    } cases[] = {
        {kit::xpath("/profile/alias-list/alias[name={}]", "web"), "/profile/alias-list/alias[name='web']"},
        {kit::xpath("/a[name={}]", "it's"), "/a[name=concat('it',\"'\",'s')]"},
        {kit::xpath("/a[name={}]", "say \"it's\""), "/a[name=concat('say \"it',\"'\",'s\"')]"},
        {kit::xpath("/a[name={}]/b[{}]", std::string("x"), 3), "/a[name='x']/b[3]"},
        {kit::xpath("/a[name={}] | /b", "'] | //*[name='"), "/a[name=concat('',\"'\",'] | //*[name=',\"'\",'')] | /b"},
        {kit::xpath("/profile/policy-list"), "/profile/policy-list"},
        // Places at either end, side by side, and braces that are no place.
        {kit::xpath("{}/a{b}[{}]{}", "x", "", 7), "'x'/a{b}['']7"},
        {kit::xpath("/a[{}]{", "v"), "/a['v']{"},
        {kit::xpath("/a[name={}]"), nullptr},
        {kit::xpath("/a", "extra"), nullptr},
        {kit::xpath("/a[name={}]", std::string("nul\0byte", 8)), nullptr},
        {kit::xpath("/a[name={}]", static_cast<const char *>(nullptr)), nullptr},
    };
    for (const auto &c : cases) {
        if (c.expected == nullptr) {
            // The built text is streamed only when the check fails, and then there is a value to
            // read.
            EXPECT_FALSE(c.built.has_value()) << *c.built;
        } else {
            // This has to stop the test: the next line dereferences the optional, which is
            // undefined when it is empty.
            ASSERT_TRUE(c.built.has_value()) << c.expected;
            EXPECT_EQ(*c.built, c.expected);
        }
    }
}

// Starts session 0 with a single alias whose name holds both kinds of quote, so neither quote
// alone can enclose it in an XPath and a selection by that name needs the concat form.
class KitTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Set before the session starts, so that the schemas of the source tree are the ones
        // named; the last argument replaces a value already in the environment.
        setenv("SCHEMA_LOCATION", (std::string(MGMTAPI_SOURCE_DIR) + "/schema").c_str(), 1);
        // A fatal failure in SetUp keeps the test body from running, so the tests below can count
        // on an open session.
        ASSERT_EQ(start(config_with("<alias-list><alias><name>it's \"here\"</name><property>0</property><alias-member-list/></alias>"
                                    "</alias-list>")),
                  0);
    }
};

TEST_F(KitTest, AValueWithBothQuotesSelectsExactlyItsObject) {
    // The path built here ends in concat('it',"'",'s "here"'), which XPath evaluates back to the
    // stored name.
    kit::built_xpath xpath = kit::xpath("/profile/alias-list/alias[name={}]", "it's \"here\"");
    ASSERT_TRUE(xpath);
    EXPECT_TRUE(kit::exists(0, *xpath));
    // The name's beginning alone must select nothing: the comparison is with the whole value, not
    // with the part before the first double quote.
    EXPECT_EQ(kit::count(0, *kit::xpath("/profile/alias-list/alias[name={}]", "it's")), 0);
    // The place has no value, so the path is empty. The removal has to fail and leave its reason
    // in the list instead of running on some partial path; the count at the end shows that the
    // alias is still there.
    EXPECT_EQ(kit::remove(0, kit::xpath("/profile/alias-list/alias[name={}]")), -1) << "an XPath that was not built";
    EXPECT_TRUE(has_error(0, "An XPath could not be built from its values"));
    EXPECT_EQ(kit::count(0, "/profile/alias-list/alias"), 1);
}

// A path one plain step below the root is answered by a walk of the root's
// children as its selection answers it; any other path is the selection's.
TEST_F(KitTest, ListsBelowTheRootAreFoundAsTheirPathSelects) {
    // The root is the live tree's own node, so the children added below are seen by the walk and
    // by the selection alike.
    xmlNodePtr root = kit::profile_root();
    ASSERT_NE(root, nullptr);
    // Two lists of one name make the count differ from a mere found or not found: the answer is 2,
    // with the first in document order.
    xmlNewChild(root, nullptr, BAD_CAST "nat-list", nullptr);
    xmlNewChild(root, nullptr, BAD_CAST "nat-list", nullptr);
    // An unprefixed step in XPath 1.0 matches only elements in no namespace, so a walk that
    // compared local names alone would count this element where the selection does not.
    xmlNewChild(root, xmlNewNs(root, BAD_CAST "urn:other", BAD_CAST "o"), BAD_CAST "policy-list", nullptr);
    for (const char *path : {"/profile/alias-list", "/profile/nat-list", "/profile/policy-list", "/profile/none_1"}) {
        // Starting from the root rather than null proves that a path with no match overwrites the
        // pointer with null.
        xmlNodePtr first = root;
        const int lists = kit::profile_lists(path, &first);
        kit::selection nodes(kit::document(), path);
        EXPECT_EQ(lists, nodes.size()) << path;
        EXPECT_EQ(first, nodes.empty() ? nullptr : nodes[0]) << path;
    }
    // None of these is the root followed by one plain name: they have no step, a second step, a
    // wildcard, a predicate, a prefix, a leading digit or a trailing space.
    for (const char *path : {"/profile", "/profile/", "/profile/alias-list/alias", "/profile/*", "/profile/nat-list[1]",
                             "//alias-list", "/profile/o:policy-list", "/profile/9x", "/profile/alias-list "}) {
        xmlNodePtr first = root;
        // The result -1 means the walk does not answer this path, which differs from 0, a plain
        // name with no such list. The caller's pointer must stay as it was.
        EXPECT_EQ(kit::profile_lists(path, &first), -1) << path;
        EXPECT_EQ(first, root) << path;
    }
}

TEST_F(KitTest, TypedRecordsRoundTripThroughTheStoredConfiguration) {
    std::optional<std::string> stored = kit::get_direct(0, "/profile/alias-list");
    ASSERT_TRUE(stored);
    // A record ties the C structure to its binding and to the element name it is read from and
    // written as. It is checked for validity before its first use.
    kit::record<Alias_List_Type> list(KIT_BINDING(alias_list), "alias-list");
    ASSERT_TRUE(list.valid());
    ASSERT_EQ(list.decode(*stored, 0), 0);
    EXPECT_EQ(list->_elemList.count, 1u);
    std::optional<std::string> encoded = list.encode();
    ASSERT_TRUE(encoded);
    // A match at position 0 means the text starts with the element itself, with no XML declaration
    // before it.
    EXPECT_EQ(encoded->rfind("<alias-list>", 0), 0u) << *encoded;
    EXPECT_EQ(kit::update(0, "/profile/alias-list", *encoded), 0);
    // The quotes in the name have now passed through decoding, encoding and a write; a mistake in
    // escaping them would make this selection miss.
    EXPECT_TRUE(kit::exists(0, *kit::xpath("/profile/alias-list/alias[name={}]", "it's \"here\"")));

    // A root element other than the record's has to be refused. The error list is emptied first,
    // so an entry found afterwards comes from this decode.
    kit::record<Alias_List_Type> bad(KIT_BINDING(alias_list), "alias-list");
    mgmtapi_free_errs(0);
    EXPECT_NE(bad.decode("<policy-list/>", 0), 0);
    EXPECT_FALSE(error_texts(0).empty()) << "the reason is in the session's list";
}

// Removes the stored alias, adds it as a tree and reads the list, then does the same with the
// encoded text. Both adds start from a list without aliases, so equal results mean that the two
// forms store the same thing.
TEST_F(KitTest, ARecordBuiltAsATreeIsWrittenAsItsEncodedText) {
    kit::record<Alias_List_Type> list(KIT_BINDING(alias_list), "alias-list");
    ASSERT_TRUE(list.valid());
    ASSERT_EQ(list.decode(*kit::get_direct(0, "/profile/alias-list"), 0), 0);
    // Points at data held by the list record, so the list must outlive each use of it.
    auto *alias = static_cast<Alias_Type *>(list->_elemList.head->data);
    kit::owned_doc tree = kit::encode_tree(alias, KIT_BINDING(alias), "alias");
    ASSERT_TRUE(tree);
    // Its names are the configuration's: the write takes the nodes as they are.
    EXPECT_EQ(tree->dict, kit::document()->dict);
    // Encoded from the record, not from the tree, so it stays usable after the tree has been given
    // away.
    std::optional<std::string> text = kit::encode_record(alias, KIT_BINDING(alias), "alias");
    ASSERT_TRUE(text);
    ASSERT_EQ(kit::remove_direct(0, "/profile/alias-list/alias"), 0);
    // The write takes ownership of the tree; the moved-from variable must not be used as a tree
    // again.
    ASSERT_EQ(kit::add_node_direct(0, "/profile/alias-list", std::move(tree)), 0);
    const std::string from_tree = get("/profile/alias-list");
    ASSERT_EQ(kit::remove_direct(0, "/profile/alias-list/alias"), 0);
    ASSERT_EQ(kit::add_direct(0, "/profile/alias-list", *text), 0);
    EXPECT_EQ(from_tree, get("/profile/alias-list"));

    // A value the encoding refuses: no tree, the reason in session 0's list.
    alias->name.text = kit::heap_strdup("");
    // Emptied so that the message checked below can only come from the refused encoding.
    mgmtapi_free_errs(0);
    EXPECT_FALSE(kit::encode_tree(alias, KIT_BINDING(alias), "alias"));
    EXPECT_TRUE(has_error(0, "alias: failed to convert C structure to XML string")) << testing::PrintToString(error_texts(0));
}

// Updates one alias by tree and then by text, and compares the stored lists. Refused targets and
// trees come next, then the public and internal modes, then the form that takes text and tree
// together.
TEST_F(KitTest, ARecordBuiltAsATreeUpdatesAsItsEncodedText) {
    const char *const at = "/profile/alias-list/alias";
    kit::record<Alias_Type> alias(KIT_BINDING(alias), "alias");
    ASSERT_TRUE(alias.valid());
    ASSERT_EQ(alias.decode(*kit::get_direct(0, at), 0), 0);
    // The record must differ from what is stored, or an update that did nothing would look like a
    // success.
    ASSERT_TRUE(kit::set_copy(alias->name, "renamed"));
    std::optional<std::string> text = alias.encode();
    ASSERT_TRUE(text);
    ASSERT_EQ(kit::update_node_direct(0, at, kit::encode_tree(alias.get(), KIT_BINDING(alias), "alias")), 0);
    const std::string from_tree = get("/profile/alias-list");
    ASSERT_EQ(kit::update_direct(0, at, *text), 0);
    EXPECT_EQ(from_tree, get("/profile/alias-list"));
    // Equal lists alone would also result if neither write had changed anything, so the new name
    // is looked for too.
    EXPECT_NE(from_tree.find("renamed"), std::string::npos) << from_tree;

    // No target, or no tree: refused as the text form is, nothing changed.
    mgmtapi_free_errs(0);
    EXPECT_NE(kit::update_node_direct(0, "/profile/alias-list/alias[name='none']",
                                      kit::encode_tree(alias.get(), KIT_BINDING(alias), "alias")),
              0);
    // A null tree is what a failed encoding hands over, so passing the encoder's result straight
    // to the write needs no check in between.
    EXPECT_NE(kit::update_node_direct(0, at, nullptr), 0);
    EXPECT_EQ(from_tree, get("/profile/alias-list"));

    // The public and internal forms too.
    for (kit::write_mode mode : {kit::write_mode::PUBLIC, kit::write_mode::INTERNAL}) {
        // Each pass writes a name of its own, so it cannot pass on what the pass before it left
        // stored.
        ASSERT_TRUE(kit::set_copy(alias->name, mode == kit::write_mode::PUBLIC ? "public" : "internal"));
        const std::optional<std::string> again = alias.encode();
        ASSERT_TRUE(again);
        ASSERT_EQ(kit::update_node(0, mode, at, kit::encode_tree(alias.get(), KIT_BINDING(alias), "alias")), 0)
            << testing::PrintToString(error_texts(0));
        const std::string tree_written = get("/profile/alias-list");
        ASSERT_EQ(kit::update(0, mode, at, *again), 0);
        EXPECT_EQ(tree_written, get("/profile/alias-list"));
    }
    // The text with the tree it reads as: the text's write, no parse.
    ASSERT_TRUE(kit::set_copy(alias->name, "given"));
    const std::optional<std::string> given = alias.encode();
    ASSERT_TRUE(given);
    ASSERT_EQ(kit::update(0, kit::xpath(at), *given, kit::encode_tree(alias.get(), KIT_BINDING(alias), "alias")), 0)
        << testing::PrintToString(error_texts(0));
    const std::string both_written = get("/profile/alias-list");
    ASSERT_EQ(kit::update(0, at, *given), 0);
    EXPECT_EQ(both_written, get("/profile/alias-list"));
    EXPECT_NE(both_written.find("given"), std::string::npos) << both_written;
    // The text is valid here, yet the call still fails: a missing tree is not replaced by parsing
    // the text.
    EXPECT_NE(kit::update(0, kit::xpath(at), *given, nullptr), 0) << "no tree";
}

// The tree of a one-element fragment is what its text reads as, with the
// configuration's names; a text a parse would change or refuse has none.
TEST_F(KitTest, AnElementBuiltAsATreeIsWhatItsTextReadsAs) {
    // The values include an empty text, white space, markup characters, both quotes and the end
    // mark of a CDATA section, which are the places where escaping and parsing could part from a
    // tree built directly.
    for (const std::string text : {"Global", "", " ", "a & b <c> 'q' \"d\"", "]]>", "tab\tand\nline", "0"}) {
        SCOPED_TRACE(text);
        kit::owned_doc tree = kit::element_tree("geo-action", text);
        ASSERT_TRUE(tree);
        EXPECT_EQ(tree->dict, kit::document()->dict);
        // The text form is escaped, so parsing it has to give back the value the tree was built
        // from.
        const std::optional<std::string> xml = kit::element_text("geo-action", text);
        ASSERT_TRUE(xml);
        kit::owned_doc read = kit::parse(*xml);
        ASSERT_TRUE(read);
        EXPECT_TRUE(kit::same_read_tree(xmlDocGetRootElement(read.get()), xmlDocGetRootElement(tree.get())));
    }
    // A parser turns a bare carriage return into a line feed, and XML 1.0 does not allow the
    // control character 1F. The third value is valid UTF-8 with a letter outside ASCII, and it
    // gets no tree either.
    for (const std::string text : {"a\rb", "a\x1f", "B\xc3\xbcro"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(kit::element_tree("geo-action", text));
    }
}

TEST_F(KitTest, SecretsPassTheCipherEntry) {
    // In this set-up the cipher entry hands the text back unchanged.
    EXPECT_EQ(kit::password_crypt("s3cret", kit::ENCIPHER), std::optional<std::string>("s3cret"));
    // A null password gives no value rather than an encoded empty one.
    EXPECT_FALSE(kit::password_encode(nullptr));
    // The one-way encoding is the appliance's: the stand-in never gives the
    // password back as its stored form.
    EXPECT_FALSE(kit::password_encode("s3cret"));
    // The form that takes a session also leaves the reason in that session's list, naming the
    // platform function that gave nothing.
    EXPECT_FALSE(kit::password_encode(0, "s3cret"));
    EXPECT_TRUE(has_error(0, "The platform's password encoding (config_password_encode) gave no encoded password: "
                             "an appliance's platform supplies it"));
    // Filled beforehand to show that a failed call leaves the caller's buffer as it was.
    char buffer[16] = "unchanged";
    EXPECT_EQ(config_password_encode_buf("s3cret", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "unchanged");
}

// ---- Abstract-to-concrete XPaths and the names of steps ---------------------------

TEST(KitRewrite, OnlyStepsOutsideLiteralsAreRewritten) {
    // The prefix is dropped where a step begins, while text in either kind of quote is copied as
    // it is. Only the quote that opened a literal closes it: in concat('it',"'",'s/abs-x') the
    // lone apostrophe opens nothing, so the step after the bracket is still rewritten. An unclosed
    // literal runs to the end.
    struct {
        const char *xpath, *expected;
    } cases[] = {
        {"/profile/abs-alias-list/abs-alias[name='web']", "/profile/alias-list/alias[name='web']"},
        {"/profile/abs-alias-list/abs-alias[name='p/abs-q']", "/profile/alias-list/alias[name='p/abs-q']"},
        {"/profile/abs-alias-list/abs-alias[name=\"p/abs-q\"]", "/profile/alias-list/alias[name=\"p/abs-q\"]"},
        {"/profile/abs-alias-list/abs-alias[name=concat('it',\"'\",'s/abs-x')]/abs-y",
         "/profile/alias-list/alias[name=concat('it',\"'\",'s/abs-x')]/y"},
        {"/profile/abs-alias-list/abs-alias[name=\"a'/abs-b\" or name='c\"/abs-d']/x",
         "/profile/alias-list/alias[name=\"a'/abs-b\" or name='c\"/abs-d']/x"},
        {"/profile/abs-alias-list[name='unclosed/abs-", "/profile/alias-list[name='unclosed/abs-"},
        {"", ""},
    };
    for (const auto &c : cases) EXPECT_EQ(kit::without_abs(c.xpath), c.expected) << c.xpath;
    // The general form takes the text to find and its replacement. Both steps change here, one of
    // them in the middle of a longer name, while the equal text inside the quotes is kept.
    EXPECT_EQ(kit::rewrite_outside_literals("/profile/abs-snat-list/abs-snat[name='abs-snat']", "abs-snat", "nat"),
              "/profile/nat-list/nat[name='abs-snat']");
}

TEST(KitStepName, TheLastStepsNameIsTheInverseOfTheQuoting) {
    // Every value the quoting writes comes back, however long.
    const std::string long_name(100000, 'n');
    // Each name is quoted into a path and read back. The names made only of quotes need concat
    // pieces that are themselves quotes, and the empty name must come back as an empty value, not
    // as no name.
    for (const std::string &name : {std::string("web"), std::string("it's"), std::string("say \"it's\""),
                                    std::string("'"), std::string("''\"\""), std::string(""), long_name}) {
        kit::built_xpath xpath = kit::xpath("/profile/alias-list/alias[name={}]", name);
        ASSERT_TRUE(xpath) << name;
        EXPECT_EQ(kit::step_name(*xpath), std::optional<std::string>(name)) << *xpath;
    }
    // A name is given only when the last step's whole predicate compares the key with one literal,
    // or with a concat of at least two literals. A bracket inside a literal does not end the
    // predicate, so 'x]' gives x]. Another key, an alternative, a position or a step that follows
    // leaves no single name to give.
    struct {
        const char *xpath;
        const char *expected;  // nullptr: no name
    } cases[] = {
        {"/a/b[name=\"x\"]", "x"},
        {"/a/b[ name = 'x' ]", "x"},
        {"/a/b[name=concat( 'a' , \"'\" , 'b' )]", "a'b"},
        {"/a[name='p']/b[name='x]']", "x]"},
        {"/a/b[proxy-name='x']", nullptr},
        {"/a/b[name='x' or name='y']", nullptr},
        {"/a/b[name='x']/c", nullptr},
        {"/a/b[name=concat('x')]", nullptr},
        {"/a/b[name=concat('x',y)]", nullptr},
        {"/a/b[name='x]", nullptr},
        {"/a/b[name=x]", nullptr},
        {"/a/b[1]", nullptr},
        {"/a/b", nullptr},
    };
    for (const auto &c : cases) {
        std::optional<std::string> name = kit::step_name(c.xpath);
        if (c.expected == nullptr)
            EXPECT_FALSE(name) << c.xpath << " gave " << *name;
        else
            EXPECT_EQ(name, std::optional<std::string>(c.expected)) << c.xpath;
    }
    // The key defaults to name; lists keyed by another element pass theirs.
    EXPECT_EQ(kit::step_name("/a/b[proxy-name='x']", "proxy-name"), std::optional<std::string>("x"));
}

class KitAbstractNames : public AbsObjectTest {};

// An abstract alias whose name holds "/abs-" is read and deleted as itself:
// neither it nor the alias of the name without "abs-" answers for the other.
TEST_F(KitAbstractNames, AliasesWhoseNamesDifferByAbsSurviveEachOthersReadsAndDeletes) {
    // The host address differs between the two aliases, so a read shows which of them answered.
    auto abs_alias = [](const std::string &name, const std::string &host) {
        return "<abs-alias><name>" + name + "</name><description>d</description><property>0</property>"
               "<abs-alias-member-list><abs-alias-member>"
               "<user>Any</user><host-ip-addr>" + host + "</host-ip-addr><interface>Any</interface>"
               "</abs-alias-member></abs-alias-member-list></abs-alias>";
    };
    // Each pass opens a new configuration and closes it at the end, once for each quote that can
    // enclose the name.
    for (const char *quote : {"'", "\""}) {
        SCOPED_TRACE(quote);
        open("<alias-list/><address-group-list/><auth-group-list/>");
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("p/q", "10.0.0.1").c_str(), -1), 0) << messages();
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("p/abs-q", "10.0.0.2").c_str(), -1), 0)
            << messages();
        // If the text inside the literal were rewritten like a step, p/abs-q would turn into p/q
        // and reach the other alias.
        auto item = [&](const char *name) {
            return std::string("/profile/abs-alias-list/abs-alias[name=") + quote + name + quote + "]";
        };
        std::string plain = read(item("p/q").c_str()), with_abs = read(item("p/abs-q").c_str());
        EXPECT_NE(plain.find("<name>p/q</name>"), std::string::npos) << plain;
        EXPECT_NE(plain.find("10.0.0.1"), std::string::npos) << plain;
        EXPECT_NE(with_abs.find("<name>p/abs-q</name>"), std::string::npos) << with_abs;
        EXPECT_NE(with_abs.find("10.0.0.2"), std::string::npos) << with_abs;
        EXPECT_EQ(with_abs.find("10.0.0.1"), std::string::npos) << with_abs;

        ASSERT_EQ(mgmtapi_delete(0, item("p/abs-q").c_str()), 0) << messages();
        EXPECT_EQ(count("/profile/alias-list/alias[name='p/q']"), 1);
        EXPECT_EQ(count("/profile/alias-list/alias[name='p/abs-q']"), 0);
        // Put back so that the deletion can be tried the other way round, with the longer name as
        // the one that must survive.
        ASSERT_EQ(mgmtapi_add(0, "/profile/abs-alias-list", abs_alias("p/abs-q", "10.0.0.2").c_str(), -1), 0)
            << messages();
        ASSERT_EQ(mgmtapi_delete(0, item("p/q").c_str()), 0) << messages();
        EXPECT_EQ(count("/profile/alias-list/alias[name='p/q']"), 0);
        EXPECT_EQ(count("/profile/alias-list/alias[name='p/abs-q']"), 1);
        mgmtapi_close(0);
    }
}

// ---- Refusals, write modes, start-up limits, request values, locations -------------

TEST_F(KitTest, ARefusalRecordsTheTextAndTheCatalogueMessageFromTheSameArguments) {
    // The whole list is compared below, so entries left from the start would break the match.
    mgmtapi_free_errs(0);
    EXPECT_EQ(kit::refuse(0, 100, "%s '%s' does not exist", {"Alias", "web"}), -1);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>{"Alias 'web' does not exist", "Alias 'web' does not exist."}));
    EXPECT_EQ(error_codes(0), (std::vector<int>{kit::ERR_VALUE, 100}));
    // A conversion without its argument, or of another kind, is written out
    // as it stands in both texts; nothing else is read.
    mgmtapi_free_errs(0);
    // The first conversion wants a number and gets a text, so it stays as written, and it uses up
    // that argument: the string conversion after it has none left. The catalogue's message takes
    // the same text for its first place and keeps its second.
    EXPECT_EQ(kit::refuse(0, 100, "%d of %s%n", {"text"}), -1);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>{"%d of %s%n", "text '%s' does not exist."}));
}

// The public form runs the handlers, which turn an abstract object into concrete ones; the
// internal form works on the stored tree, where the abstract path does not exist.
TEST_F(KitTest, AWriteModeChoosesThePublicOrTheInternalForm) {
    const std::string abs_alias =
        "<abs-alias><name>web</name><description>d</description><property>0</property><abs-alias-member-list><abs-alias-member><user>Any</user>"
        "<host-ip-addr>10.0.0.1</host-ip-addr><interface>Any</interface></abs-alias-member></abs-alias-member-list>"
        "</abs-alias>";
    // Starts the session anew with empty lists, in place of the alias from SetUp.
    ASSERT_EQ(start(config_with("<alias-list/><address-group-list/><auth-group-list/>")), 0);
    ASSERT_EQ(kit::add(0, kit::write_mode::PUBLIC, "/profile/abs-alias-list", abs_alias), 0);
    EXPECT_EQ(kit::count(0, "/profile/alias-list/alias[name='web']"), 1) << "the handler took the public add";
    const char *abstract = "/profile/abs-alias-list/abs-alias[name='web']";
    // Fails although the alias exists under its concrete path, and the next count shows that it
    // was not touched.
    EXPECT_EQ(kit::remove(0, kit::write_mode::INTERNAL, abstract), -1) << "the internal form skips the tables";
    EXPECT_EQ(kit::count(0, "/profile/alias-list/alias[name='web']"), 1);
    EXPECT_EQ(kit::remove(0, kit::write_mode::PUBLIC, kit::xpath("/profile/abs-alias-list/abs-alias[name={}]", "web")), 0);
    EXPECT_EQ(kit::count(0, "/profile/alias-list/alias[name='web']"), 0);
    EXPECT_EQ(kit::update(0, kit::write_mode::INTERNAL, kit::xpath("/a[name={}]"), "<a/>"), -1) << "not built";
}

TEST_F(KitTest, StartupLimitsAreReadFromTheSessionsContext) {
    // Zeroed first, so each member not set below is 0 or null.
    mgmtapi_ctx ctx{};
    ctx.session_id = 7;
    ctx.limit_1 = 50;
    ctx.limit_2 = 60;
    ctx.catalogue_dir = kCatalogueDir.c_str();
    ASSERT_EQ(mgmtapi_init_ctx(&ctx), 0);
    EXPECT_EQ(kit::startup_limit_1(7), 50);
    EXPECT_EQ(kit::startup_limit_2(7), 60);
    // Zero stands both for a session without limits and for a number with no session, so a caller
    // cannot tell the two apart by it.
    EXPECT_EQ(kit::startup_limit_1(0), 0) << "a session started without a context";
    EXPECT_EQ(kit::startup_limit_2(12345), 0) << "no session";
    mgmtapi_close(7);
}

// Values belong to the outermost running request: nested requests read and change them, and they
// go when that request ends. With none running, nothing can be kept.
TEST_F(KitTest, RequestValuesLiveWhileTheCallersRequestRuns) {
    EXPECT_FALSE(kit::request_keep("k", "v")) << "no request runs";
    EXPECT_FALSE(kit::request_text("k"));
    {
        request outer = request_of(0, session_slot(0), kit::OP_ADD, EDIT_PUBLIC, "/profile", nullptr);
        // Makes the request the current one until the block ends. Declared after the request, it
        // is destroyed first, so the current request is never one already gone.
        request_scope outer_scope(outer);
        EXPECT_TRUE(kit::request_keep("k", "v"));
        EXPECT_TRUE(kit::request_keep("n", 41));
        {
            // The last argument names the enclosing request, which is how the nested one comes to
            // share its values.
            request nested = request_of(0, session_slot(0), kit::OP_ADD, EDIT_INTERNAL, "/profile", &outer);
            request_scope nested_scope(nested);
            EXPECT_EQ(kit::request_text("k"), std::optional<std::string>("v")) << "a nested request sees the values";
            // Replaces the 41 kept outside; the 42 read after this block shows that both levels
            // use one store.
            EXPECT_TRUE(kit::request_keep("n", 42));
        }
        EXPECT_EQ(kit::request_number("n"), std::optional<long long>(42)) << "the nested request's end keeps them";
        EXPECT_FALSE(kit::request_number("k")) << "a text is not a number";
        EXPECT_FALSE(kit::request_text("n"));
        kit::request_forget("n");
        EXPECT_FALSE(kit::request_number("n"));
    }
    // No enclosing request is given, so this one begins with no values.
    request next = request_of(0, session_slot(0), kit::OP_ADD, EDIT_PUBLIC, "/profile", nullptr);
    request_scope next_scope(next);
    EXPECT_FALSE(kit::request_text("k")) << "the caller's request ended and took its values";
}

TEST(KitLocations, EachLocationHasItsVariableItsDefaultAndItsSeam) {
    // The order is seam, then variable, then default. The model tables' default is derived from
    // the installed schema directory by replacing its last "/schema", 7 characters, so a directory
    // /x/schema gives /x/model-tables.
    struct {
        const char *(*read)();
        location_id id;
        const char *variable;
        std::string fallback;
    } rows[] = {
        {kit::cert_dir, LOCATION_CERT_DIR, "RS_CERT_DIR", "/etc/qv/certs"},
        {kit::wireguard_key_dir, LOCATION_WIREGUARD_KEY_DIR, "MGMTAPI_WIREGUARD_KEY_DIR", "/etc/qv/wireguard"},
        {kit::model_tables_dir, LOCATION_MODEL_TABLES_DIR, "MGMTAPI_MODEL_TABLES_DIR",
         std::string(platform_installed_schema_dir()).replace(std::string(platform_installed_schema_dir()).rfind("/schema"),
                                                              7, "/model-tables")},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.variable);
        unsetenv(r.variable);
        EXPECT_EQ(r.read(), r.fallback);
        setenv(r.variable, "", 1);
        EXPECT_EQ(r.read(), r.fallback) << "an empty setting is no setting";
        // The value changes between calls without a restart, so each call has to look the location
        // up again.
        setenv(r.variable, "/srv/set", 1);
        EXPECT_STREQ(r.read(), "/srv/set");
        platform_set_location(r.id, "/srv/seam");
        EXPECT_STREQ(r.read(), "/srv/seam") << "the seam wins";
        // A null takes the seam away, and the variable, still set, counts again.
        platform_set_location(r.id, nullptr);
        EXPECT_STREQ(r.read(), "/srv/set");
        unsetenv(r.variable);
    }
}

}  // namespace
