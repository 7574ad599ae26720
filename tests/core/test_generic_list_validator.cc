// The list check every write passes: a second object of a key is refused
// whatever the road (add, insert, update, a whole list, block or
// configuration), and so is an update of what does not exist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "abs_fixture.h"
#include "policy_fixture.h"
#include "mgmtapi/core/write/edit_journal.h"
#include "mgmtapi/kit/handler_kit.h"

namespace {

// The name goes in unescaped, so it must hold no markup characters. An apostrophe or a tab is
// legal in element text, which is what the o'web and tab names rely on. The idle-timeout of 0 is
// what a later update changes to 5 to show that it was stored.
std::string service(const std::string &name) {
    return "<service><name>" + name + "</name><idle-timeout>0</idle-timeout></service>";
}

// Long enough that a key cut to a shorter fixed length on its way to the lookup or to the error
// text would show. The rows below use it stored, repeated, and with one more character at its end.
const std::string kLongName = std::string(600, 'n');

// A small document with hand-picked keys: an apostrophe, a tab, 600 characters, and two lists
// keyed by proxy-name instead of name. Tests here either go through the public calls or call the
// check directly through validate(), which returns 1 for a refusal where the write calls return
// -1.
class GenericListCheck : public AbsObjectTest {
protected:
    void SetUp() override {
        AbsObjectTest::SetUp();
        // Four services are stored, so one accepted add makes five. The alias a, the proxy action
        // p1 and the proxy helper h1 are the stored keys that the table of direct calls compares
        // against.
        open("<service-list>" + service("web") + service("o'web") + service("t\tab") + service(kLongName) +
             "</service-list><alias-list><alias><name>a</name><property>0</property><alias-member-list/></alias>"
             "</alias-list><abs-policy-list/>"
             "<proxy-action-list><proxy-action><proxy-name>p1</proxy-name></proxy-action></proxy-action-list>"
             "<proxy-helper-list><proxy-helper><proxy-name>h1</proxy-name></proxy-helper></proxy-helper-list>");
    }
    // Row 0 called as the validator walk calls it, outside any edit.
    int validate(int kind, const char *xpath, const char *xml) {
        // The kind of operation reaches the check through this setting and not as an argument, so
        // it must be set before the call. It is put back to OP_NONE afterwards so that no later
        // call in the same test runs under a leftover kind.
        kit::set_operation(0, kind);
        char scratch[VALIDATOR_SCRATCH_SIZE] = {};
        int result = validator_table()[0].validate(0, xpath, "-list", scratch, xml);
        kit::set_operation(0, kit::OP_NONE);
        return result;
    }
};

TEST_F(GenericListCheck, ASecondObjectOfAKeyIsRefusedWithoutTrace) {
    // An XPath string literal has no escape for its own quote, so a name holding an apostrophe is
    // looked up through concat: o'web becomes 'o', then the apostrophe in double quotes, then
    // 'web'. The error text shows the lookup in that form.
    struct {
        std::string name, lookup;
    } rows[] = {
        {"web", "/profile/service-list/service[name='web']"},
        {"o'web", "/profile/service-list/service[name=concat('o',\"'\",'web')]"},
    };
    // The errors are freed at the top of each round because the whole error list is compared
    // below; a text left over from the round before would break that comparison.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.name);
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_add(0, "/profile/service-list", service(r.name).c_str(), -1));
        // The comparison is exact: two texts in this order, first the lookup with its newline,
        // then the plain sentence with the name as given and no newline.
        EXPECT_EQ(error_texts(0), (std::vector<std::string>{"duplicate name " + r.lookup + "\n",
                                                             "'" + r.name + "' already exists."}));
        EXPECT_TRUE(has_code(0, 71));
    }
    // A key that only begins like a stored one is free: o'web2 is accepted beside o'web. The count
    // of 5 is the four services from SetUp plus this one, so it also shows that the two refused
    // adds left nothing behind.
    ASSERT_EQ(mgmtapi_add(0, "/profile/service-list", service("o'web2").c_str(), -1), 0) << messages();
    EXPECT_EQ(count("/profile/service-list/service"), 5);
}

TEST_F(GenericListCheck, AnUpdateOfWhatDoesNotExistIsRefusedWithItsXPathOnly) {
    // The three targets differ in what is missing: an item of a list, the parent of the element
    // written (the alias is absent, not just its member list), and an abstract policy.
    const struct {
        const char *xpath;
        std::string fragment;
    } missing[] = {
        // The list step above the item's runs the check.
        {"/profile/service-list/service[name='nope']", service("nope")},
        {"/profile/alias-list/alias[name='nope']/alias-member-list", "<alias-member-list/>"},
        // An abstract object is looked for by its own row.
        {"/profile/abs-policy-list/abs-policy[name='nope']",
         policy_fixture::policy("nope", policy_fixture::host("10.0.0.1"), policy_fixture::alias_ref("Any"))},
    };
    for (const auto &m : missing) {
        SCOPED_TRACE(m.xpath);
        mgmtapi_free_errs(0);
        EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, m.xpath, m.fragment.c_str()));
        // The vector holds one text, so a second message, for instance about a duplicate name,
        // would fail the test too.
        EXPECT_EQ(error_texts(0), std::vector<std::string>{"Can't locate the xpath " + std::string(m.xpath) + "\n"});
    }
    // The counterpart: an update that carries the key of the very item it replaces is not a second
    // object of that key. The count selects on name and timeout together, so it is 1 only if the
    // new value was stored under the old key.
    mgmtapi_free_errs(0);
    const std::string changed = "<service><name>web</name><idle-timeout>5</idle-timeout></service>";
    ASSERT_EQ(mgmtapi_update(0, "/profile/service-list/service[name='web']", changed.c_str()), 0) << messages();
    EXPECT_EQ(count("/profile/service-list/service[name='web' and idle-timeout=5]"), 1);
}

TEST_F(GenericListCheck, KeysRootsAndKindsDecideWhatIsCompared) {
    // The root element of the fragment supplies the item step of the lookup. With a root of 600
    // letters the lookup asks for an element of that name, finds none in the list, and the key web
    // is no duplicate although a service has it.
    const std::string long_root(600, 'r');
    // Each row is one direct call. A fragment with no key, or one that is not well formed because
    // its service is left open, passes with 0 and no text. With two name elements the last one
    // counts: x then web is refused, web then x passes. In the union rows the lookup puts the
    // union in brackets; without them the first path would select the alias list itself, and zzz
    // would seem to exist. A bar inside a predicate is no union of paths and gets no brackets.
    struct {
        const char *what;
        int kind;
        const char *xpath;
        std::string xml;
        int result;
        std::string text;  // the class-8 text, "" for none
    } rows[] = {
        {"proxy actions by proxy name", kit::OP_ADD, "/profile/proxy-action-list",
         "<proxy-action><proxy-name>p1</proxy-name></proxy-action>", 1,
         "duplicate name /profile/proxy-action-list/proxy-action[proxy-name='p1']\n"},
        {"proxy helpers by name", kit::OP_ADD, "/profile/proxy-helper-list",
         "<proxy-helper><proxy-name>h1</proxy-name></proxy-helper>", 0, ""},
        {"no key", kit::OP_ADD, "/profile/service-list", "<service><idle-timeout>0</idle-timeout></service>", 0, ""},
        {"no document", kit::OP_ADD, "/profile/service-list", "<service><name>web</name>", 0, ""},
        {"the last key counts", kit::OP_ADD, "/profile/service-list", "<service><name>x</name><name>web</name></service>",
         1, "duplicate name /profile/service-list/service[name='web']\n"},
        {"an earlier key does not", kit::OP_ADD, "/profile/service-list",
         "<service><name>web</name><name>x</name></service>", 0, ""},
        {"a long key whole", kit::OP_ADD, "/profile/service-list", service(kLongName), 1,
         "duplicate name /profile/service-list/service[name='" + kLongName + "']\n"},
        {"a long key differing at its end", kit::OP_ADD, "/profile/service-list", service(kLongName + "x"), 0, ""},
        {"a long root", kit::OP_ADD, "/profile/service-list", "<" + long_root + "><name>web</name></" + long_root + ">",
         0, ""},
        {"control characters escaped", kit::OP_ADD, "/profile/service-list", service("t\tab"), 1,
         "duplicate name /profile/service-list/service[name='t\\x09ab']\n"},
        // The key step follows a whole union, not its last path.
        {"a union", kit::OP_ADD, "/profile/alias-list|/profile/service-list", "<alias><name>zzz</name></alias>", 0, ""},
        {"a union holding the key", kit::OP_ADD, "/profile/alias-list|/profile/service-list",
         "<alias><name>a</name></alias>", 1, "duplicate name (/profile/alias-list|/profile/service-list)/alias[name='a']\n"},
        {"a predicate with a union", kit::OP_ADD, "/profile/service-list[service|name]",
         "<service><name>web</name></service>", 1,
         "duplicate name /profile/service-list[service|name]/service[name='web']\n"},
        {"a delete passes", kit::OP_DELETE, "/profile/service-list/service[name='nope']", "", 0, ""},
        {"a delete inside an update passes", kit::OP_DELETE_IN_UPDATE, "/profile/service-list/service[name='web']",
         service("web"), 0, ""},
    };
    // Rows share one document and do not disturb each other, since the check is called alone and
    // no write follows a pass.
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        mgmtapi_free_errs(0);
        // A plain delete has no fragment, so it gets a null pointer, and must pass even for an
        // item that does not exist. The delete inside an update does carry one, naming a stored
        // key, and passes as well.
        EXPECT_EQ(validate(r.kind, r.xpath, r.kind == kit::OP_DELETE ? nullptr : r.xml.c_str()), r.result);
        std::vector<std::string> texts = error_texts(0);
        // An empty expected text demands no error at all, so a check that returned 0 but still
        // left a message would fail here.
        if (r.text.empty()) {
            EXPECT_TRUE(texts.empty()) << messages();
        } else {
            ASSERT_FALSE(texts.empty());
            // Only the first text is compared, since the sentence that the name already exists may
            // follow it. In the tab row the expected text holds a backslash and x09 in place of
            // the tab, yet the result of 1 shows that the lookup itself used the real character.
            EXPECT_EQ(texts.front(), r.text);
            EXPECT_TRUE(has_code(0, 71));
        }
    }
}

// The lists an item lookup found are kept between lookups: they follow the
// list removed and written again, at its own depth and with the block above
// it, a call taken back, and another document after a close.
TEST_F(GenericListCheck, ListsKeptBetweenLookupsFollowEveryChange) {
    // The two lists lie at different depths, one directly under the profile and one inside a
    // block, so removing the block takes the second list away without naming it.
    const char *aliases = "/profile/alias-list", *entries = "/profile/test-block/entry-list";
    // Asks for a, b and c in turn and joins the names found, so one string states both what exists
    // and what does not: "ab" means a and b are there and c is not.
    const auto names = [&](const char *list, const char *item, const std::string &expected) {
        std::string found;
        for (const char *name : {"a", "b", "c"})
            if (kit::item_exists(0, list, item, "name", name)) found += name;
        EXPECT_EQ(found, expected) << list;
    };
    // Each character becomes one entry, so block("bc") is a test-block whose list holds the
    // entries b and c.
    const auto block = [](const char *names_) {
        std::string items;
        for (const char *n = names_; *n != '\0'; ++n)
            items += "<entry><name>" + std::string(1, *n) + "</name></entry>";
        return "<test-block><entry-list>" + items + "</entry-list></test-block>";
    };
    // Set before the document is opened again, so that it is in force for that open and for the
    // calls after it.
    setenv("SKIP_VALIDATION", "1", 1);
    mgmtapi_close(0);
    open("<alias-list><alias><name>a</name></alias></alias-list>" + block("a"));
    // These first lookups matter for what they leave behind: they are what gives later lookups a
    // kept list to reuse. Without them the checks after each change would not meet a stale one.
    names(aliases, "alias", "a");
    names(entries, "entry", "a");

    // Items come and go below the kept lists.
    ASSERT_EQ(mgmtapi_add_direct(0, aliases, "<alias><name>b</name></alias>", -1), 0) << messages();
    // The list element stays the same and only gains a child, so a lookup through a kept list must
    // see b as well as a.
    names(aliases, "alias", "ab");
    // The list itself, and the block above a list.
    ASSERT_EQ(mgmtapi_delete_direct(0, aliases), 0) << messages();
    // Here the list goes because its ancestor goes; the call never names the entry list.
    ASSERT_EQ(mgmtapi_delete_direct(0, "/profile/test-block"), 0) << messages();
    // Nothing may be found now. A list still held from the earlier lookups would answer "ab" and
    // "a".
    names(aliases, "alias", "");
    names(entries, "entry", "");
    // The lists come back with other items than before, c in place of a and b, then b and c in
    // place of a, so an answer taken from the old lists cannot pass for the right one.
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile", "<alias-list><alias><name>c</name></alias></alias-list>", -1), 0)
        << messages();
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile", block("bc").c_str(), -1), 0) << messages();
    names(aliases, "alias", "c");
    names(entries, "entry", "bc");

    // A call taken back.
    {
        // Inside this scope the alias list is replaced by one holding a. The lookup in the middle
        // makes the replacement the list last found, so that undoing the edit has something stale
        // to expose.
        edit_transaction edit(true, 0);
        ASSERT_EQ(mgmtapi_delete_direct(0, aliases), 0) << messages();
        ASSERT_EQ(mgmtapi_add_direct(0, "/profile", "<alias-list><alias><name>a</name></alias></alias-list>", -1), 0)
            << messages();
        names(aliases, "alias", "a");
        // A negative result takes the edit back. The lookup after the scope must then find c, the
        // item stored before it, and not a.
        edit.finish(-1);
    }
    names(aliases, "alias", "c");

    // Another document.
    mgmtapi_close(0);
    // The new document again holds different names, b against c and ab against bc, so a list kept
    // from the closed document would give a wrong string.
    open("<alias-list><alias><name>b</name></alias></alias-list>" + block("ab"));
    names(aliases, "alias", "b");
    names(entries, "entry", "ab");
}

// A null argument is refused, unlike a fragment that cannot be parsed, which passes. For a delete
// it is the null XPath that refuses, since a delete with an XPath and no fragment passes. The
// errors are not freed between the calls, so the three texts add up and are compared together.
TEST_F(GenericListCheck, MissingArgumentsAreRefused) {
    EXPECT_EQ(validate(kit::OP_ADD, "/profile/service-list", nullptr), 1);
    EXPECT_EQ(validate(kit::OP_UPDATE, nullptr, "<service/>"), 1);
    EXPECT_EQ(validate(kit::OP_DELETE, nullptr, nullptr), 1);
    EXPECT_EQ(error_texts(0), (std::vector<std::string>(3, "invalid argument")));
}

}  // namespace

namespace {

// ---- a second item of a key, by every road --------------------------------

std::string alias_item(const std::string &name) {
    // The property of 0 matches what the SetUp of KeysOnEveryRoad gives the sample's own aliases,
    // so stored and written aliases are alike in it.
    return "<alias><name>" + name + "</name><property>0</property><alias-member-list/></alias>";
}
std::string domain_item(const std::string &name) {
    return "<auth-domain><name>" + name + "</name><type>0</type></auth-domain>";
}
std::string ssid_item(const std::string &name) { return "<ssid><name>" + name + "</name><vlan-id>1</vlan-id></ssid>"; }

// Describes one list so that the same tests can run over each of them. The tag is the last step of
// the list's XPath, and make builds an item of a given key ready to be written.
struct keyed_list {
    std::string list;    // its XPath
    std::string parent;  // the block that holds it
    std::string tag, item;
    std::string (*make)(const std::string &name);
    // The key is put between single quotes as it is, so it must hold no apostrophe. The result
    // serves both as the target of a write and as the lookup expected in the error text, so it
    // must match that text character for character.
    std::string at(const std::string &key) const { return list + "/" + item + "[name='" + key + "']"; }
};
// The ssid list sits one block deeper than the other two, so its parent is not the profile, and a
// lookup built for a top-level list would miss it.
const keyed_list kKeyedLists[] = {
    {"/profile/alias-list", "/profile", "alias-list", "alias", alias_item},
    {"/profile/auth-domain-list", "/profile", "auth-domain-list", "auth-domain", domain_item},
    {"/profile/gateway-wireless-controller/ssid-list", "/profile/gateway-wireless-controller", "ssid-list", "ssid",
     ssid_item},
};

// `text` with `item` put last into its first <tag> list.
std::string with_item(std::string text, const std::string &tag, const std::string &item) {
    // Only the first closing tag counts, so the text must not hold an earlier list of the same
    // tag. If there is none the result is deliberately not well formed, and a write meant to carry
    // a duplicate cannot turn into an unchanged one.
    const size_t end = text.find("</" + tag + ">");
    return end == std::string::npos ? "<no " + tag + ">" : text.insert(end, item);
}

// The shipped sample with an addressed external interface, its aliases
// unmarked so that a caller may write their list whole, and items k1 and k2
// in each keyed list.
class KeysOnEveryRoad : public AbsObjectTest {
protected:
    // The document is built once per test and not once per table row. Tests that loop over many
    // writes therefore rely on refused writes leaving it as it was, or put it back themselves.
    void SetUp() override {
        AbsObjectTest::SetUp();
        std::string text = sample_text();
        const std::string builtin = "<property>4</property>";
        // Only marks inside the alias list are changed: the search starts at its opening tag and
        // stops at the first match beyond its closing tag. A search that finds nothing gives npos,
        // the largest size, which ends the loop too. Both texts have the same length, so positions
        // do not shift.
        for (size_t at = text.find(builtin, text.find("<alias-list>")); at < text.find("</alias-list>");
             at = text.find(builtin, at))
            text.replace(at, builtin.size(), "<property>0</property>");
        ASSERT_EQ(start(text), 0) << messages();
        // k1 goes in before k2 and both go to the end, which leaves k2 last and k1 just before it.
        // The tests that select by last() or last()-1 depend on this order.
        for (const keyed_list &l : kKeyedLists)
            for (const char *key : {"k1", "k2"})
                ASSERT_EQ(mgmtapi_add(0, l.list.c_str(), l.make(key).c_str(), -1), 0) << l.list << messages();
        // Messages left by the setup writes must not be taken for those of the write under test.
        mgmtapi_free_errs(0);
    }
};

// The roads fall into two kinds: a key that collides with a stored item, and a key given twice
// within the fragment itself. k3 is of the second kind: it is not stored, so only a comparison of
// the written items with each other can find it.
TEST_F(KeysOnEveryRoad, ASecondItemOfAKeyIsRefusedWholeWhateverTheRoad) {
    const struct {
        const char *what;
        const char *key;  // the key written twice
        std::function<int(const keyed_list &)> write;
    } roads[] = {
        {"an add at the list", "k1",
         [](const keyed_list &l) { return mgmtapi_add(0, l.list.c_str(), l.make("k1").c_str(), -1); }},
        {"an insert before the first item", "k2",
         [](const keyed_list &l) {
             return mgmtapi_insert(0, (l.list + "/" + l.item + "[1]").c_str(), l.make("k2").c_str());
         }},
        {"an update of another item onto the key", "k1",
         [](const keyed_list &l) { return mgmtapi_update(0, l.at("k2").c_str(), l.make("k1").c_str()); }},
        {"an update-or-add of another item onto the key", "k1",
         [](const keyed_list &l) { return mgmtapi_update_add(0, l.at("k2").c_str(), l.make("k1").c_str()); }},
        {"the whole list holding the key twice", "k1",
         [this](const keyed_list &l) {
             return mgmtapi_update(0, l.list.c_str(), with_item(get(l.list.c_str()), l.tag, l.make("k1")).c_str());
         }},
        {"the list given whole at its block", "k3",
         [](const keyed_list &l) {
             const std::string list = "<" + l.tag + ">" + l.make("k3") + l.make("k3") + "</" + l.tag + ">";
             return mgmtapi_add(0, l.parent.c_str(), list.c_str(), -1);
         }},
        {"the whole configuration read and written back with it twice", "k1",
         [this](const keyed_list &l) {
             return mgmtapi_update(0, "/profile", with_item(read("/profile"), l.tag, l.make("k1")).c_str());
         }},
    };
    // Every road starts from the same stored items, since each refused write must leave the
    // document untouched. The trace names list and road, as the checks are shared by all of them.
    for (const keyed_list &l : kKeyedLists)
        for (const auto &r : roads) {
            SCOPED_TRACE(l.list + ": " + r.what);
            // Taken before the write, to be compared after it. A refusal that undid the document
            // but left an entry in the change log would be caught by the second copy.
            const std::string document = get("/profile"), log = change_log();
            EXPECT_EQ(r.write(l), -1);
            EXPECT_TRUE(has_error(0, "duplicate name " + l.at(r.key) + "\n")) << messages();
            EXPECT_TRUE(has_error(0, std::string("'") + r.key + "' already exists.")) << messages();
            EXPECT_TRUE(has_code(0, 71));
            EXPECT_EQ(get("/profile"), document) << "the document changed";
            EXPECT_EQ(change_log(), log) << "the change log changed";
            mgmtapi_free_errs(0);
        }
}

// The steps build on each other and their order matters: k2 must be renamed to k4 before a new k2
// can be inserted, because until then that key is taken.
TEST_F(KeysOnEveryRoad, AnItemKeepsItsOwnKeyAndTakesAFreeOne) {
    for (const keyed_list &l : kKeyedLists) {
        SCOPED_TRACE(l.list);
        const std::string first = l.list + "/" + l.item + "[1]", last = l.list + "/" + l.item + "[last()]";
        EXPECT_EQ(mgmtapi_update(0, l.at("k1").c_str(), l.make("k1").c_str()), 0) << messages();
        // Named by position, the item is still the one of that key.
        EXPECT_EQ(mgmtapi_update(0, last.c_str(), l.make("k2").c_str()), 0) << messages();
        // Frees the key k2, since the item is now k4.
        EXPECT_EQ(mgmtapi_update(0, l.at("k2").c_str(), l.make("k4").c_str()), 0) << messages();
        EXPECT_EQ(mgmtapi_insert(0, first.c_str(), l.make("k2").c_str()), 0) << messages();
        // The list is written whole with one item more. Its stored items meet themselves under
        // their own keys and are no duplicates; only k5 is new.
        EXPECT_EQ(mgmtapi_update(0, l.list.c_str(), with_item(get(l.list.c_str()), l.tag, l.make("k5")).c_str()), 0)
            << messages();
        // One item for each key shows that the rename left no old copy and that the inserted k2 is
        // the only one.
        for (const char *key : {"k1", "k2", "k4", "k5"}) EXPECT_EQ(count(l.at(key)), 1) << key;
    }
}

// `text` with the content of its first <tag> list replaced by `items`.
std::string with_items(std::string text, const std::string &tag, const std::string &items) {
    // The opening tag must stand without attributes and the list must not be an empty-element tag;
    // otherwise the malformed text is returned.
    const size_t open = text.find("<" + tag + ">"), end = text.find("</" + tag + ">");
    if (open == std::string::npos || end == std::string::npos) return "<no " + tag + ">";
    // Skips the tag name and its two angle brackets: for ssid-list that is 9 + 2 = 11 characters,
    // to the first character of the content.
    const size_t from = open + tag.size() + 2;
    return text.replace(from, end - from, items);
}

// The item of key `key` in the text of a list, as the text holds it.
std::string item_in(const std::string &list, const keyed_list &l, const std::string &key) {
    // Finds the name first, then goes back to the nearest opening tag of the item and forward to
    // its closing tag. The text should begin at the list in question, because the same key occurs
    // in several lists of a whole configuration.
    const size_t name = list.find("<name>" + key + "</name>");
    const size_t from = list.rfind("<" + l.item + ">", name), to = list.find("</" + l.item + ">", name);
    if (name == std::string::npos || from == std::string::npos || to == std::string::npos) return "<no item/>";
    // The 3 covers the bracket, slash and bracket of the closing tag: for alias, 5 + 3 = 8
    // characters.
    return list.substr(from, to + l.item.size() + 3 - from);
}

// A stored item given twice by a whole write, each copy exactly as stored,
// is two items of its key, whatever else the write leaves out or keeps.
TEST_F(KeysOnEveryRoad, AStoredItemGivenTwiceIsTwoItemsOfItsKey) {
    // `list` with its first `from` replaced by `to`.
    auto replaced = [](std::string list, const std::string &from, const std::string &to) {
        // A missing piece replaces the whole result by a marker element, so a form that failed to
        // build its duplicate cannot pass as a plain list.
        const size_t at = list.find(from);
        return at == std::string::npos ? "<not found/>" : list.replace(at, from.size(), to);
    };
    const struct {
        const char *what;
        std::function<std::string(const std::string &list, const std::string &k1, const std::string &k2)> items;
    } forms[] = {
        {"k1 twice and k2 left out",
         [&](const std::string &list, const std::string &k1, const std::string &k2) {
             // The number of items stays the same, since one k1 takes the place of k2. A check
             // that only compared how many items the list had before and after would not notice.
             return replaced(replaced(list, k2, ""), k1, k1 + k1);
         }},
        {"k1 twice with a comment between and k2 left out",
         [&](const std::string &list, const std::string &k1, const std::string &k2) {
             // The comment node keeps the two copies from being direct neighbours, so comparing an
             // item with the node next to it is not enough to find the pair.
             return replaced(replaced(list, k2, ""), k1, k1 + "<!-- again -->" + k1);
         }},
        {"the stored items and k1 again last",
         [](const std::string &list, const std::string &k1, const std::string &) { return list + k1; }},
        {"k1 first and the stored items",
         [](const std::string &list, const std::string &k1, const std::string &) { return k1 + list; }},
    };
    // The stored list's items as the text of the list holds them.
    auto inner = [](const std::string &list, const std::string &tag) {
        // Takes the content between the first opening and the next closing tag, so it works on a
        // text that runs on after the list.
        const size_t from = list.find("<" + tag + ">") + tag.size() + 2;
        return list.substr(from, list.find("</" + tag + ">") - from);
    };
    const struct {
        const char *what;
        bool whole;  // the doubled list goes inside the whole configuration
        // The write calls refuse with -1, a validation with 1.
        int refused;
        std::function<int(const keyed_list &, const std::string &)> write;
    } roads[] = {
        {"an update of the list", false, -1,
         [](const keyed_list &l, const std::string &x) { return mgmtapi_update(0, l.list.c_str(), x.c_str()); }},
        {"an update-or-add of the list", false, -1,
         [](const keyed_list &l, const std::string &x) { return mgmtapi_update_add(0, l.list.c_str(), x.c_str()); }},
        {"an update at //list", false, -1,
         [](const keyed_list &l, const std::string &x) {
             return mgmtapi_update(0, ("//" + l.tag).c_str(), x.c_str());
         }},
        {"an update at (list)[1]", false, -1,
         [](const keyed_list &l, const std::string &x) {
             return mgmtapi_update(0, ("(" + l.list + ")[1]").c_str(), x.c_str());
         }},
        {"a validation of the list", false, 1,
         [](const keyed_list &l, const std::string &x) { return mgmtapi_validate(0, l.list.c_str(), x.c_str()); }},
        {"an update of the whole configuration", true, -1,
         [](const keyed_list &, const std::string &x) { return mgmtapi_update(0, "/profile", x.c_str()); }},
        {"a validation of the whole configuration", true, 1,
         [](const keyed_list &, const std::string &x) { return mgmtapi_validate(0, "/profile", x.c_str()); }},
    };
    // Read once for all rounds, which holds because every write below is refused and every
    // validation stores nothing.
    const std::string whole = read("/profile");
    for (const keyed_list &l : kKeyedLists)
        for (const auto &f : forms)
            for (const auto &r : roads) {
                SCOPED_TRACE(l.list + ", " + f.what + ": " + r.what);
                // For the whole configuration the text starts at the list's opening tag but is not
                // cut at its end. That is enough: inner() stops at the first closing tag, and
                // item_in() meets this list's k1 and k2 before those of any later list.
                const std::string list = r.whole ? whole.substr(whole.find("<" + l.tag + ">"))
                                                 : get(l.list.c_str());
                const std::string items =
                    f.items(inner(list, l.tag), item_in(list, l, "k1"), item_in(list, l, "k2"));
                const std::string text = r.whole ? with_items(whole, l.tag, items)
                                                 : "<" + l.tag + ">" + items + "</" + l.tag + ">";
                // The document, the change log and the saved file are compared separately, as a
                // refused write could leave its mark in one of them alone.
                const std::string document = get("/profile"), log = change_log(), bytes = saved();
                EXPECT_EQ(r.write(l, text), r.refused);
                EXPECT_TRUE(has_error(0, "duplicate name " + l.at("k1") + "\n")) << messages();
                EXPECT_TRUE(has_error(0, "'k1' already exists.")) << messages();
                EXPECT_TRUE(has_code(0, 71));
                EXPECT_EQ(count(l.at("k1")), 1);
                // Comparing inside EXPECT_TRUE keeps a failure to the short note, where EXPECT_EQ
                // would print both whole texts.
                EXPECT_TRUE(get("/profile") == document) << "the document changed";
                EXPECT_TRUE(change_log() == log) << "the change log changed";
                EXPECT_TRUE(saved() == bytes) << "the saved file changed";
                mgmtapi_free_errs(0);
            }
}

// A whole list pairs each item with the stored one of its key wherever it
// stands: items moved, added before the others or left out are judged as
// what they are, never as changes of the item that stood at their place.
TEST_F(KeysOnEveryRoad, AWholeListPairsItemsByKeyWhereverTheyStand) {
    // In most shapes a different item stands where k1 or k2 stood. Pairing by position would, for
    // k2 before k1, see two renames onto taken keys and refuse a list that holds each key once.
    const struct {
        const char *what;
        std::function<std::string(const keyed_list &, const std::string &k1, const std::string &k2)> items;
        std::vector<const char *> keys;  // the keys the list holds after
    } shapes[] = {
        {"the items in reverse", [](const keyed_list &, const std::string &k1, const std::string &k2) { return k2 + k1; },
         {"k1", "k2"}},
        {"a new item first",
         [](const keyed_list &l, const std::string &k1, const std::string &k2) { return l.make("k3") + k1 + k2; },
         {"k1", "k2", "k3"}},
        {"a new item first and k1 left out",
         [](const keyed_list &l, const std::string &, const std::string &k2) { return l.make("k3") + k2; },
         {"k2", "k3"}},
        {"k1 renamed in place",
         [](const keyed_list &l, const std::string &, const std::string &k2) { return l.make("k4") + k2; },
         {"k2", "k4"}},
    };
    for (const bool whole : {false, true})
        for (const keyed_list &l : kKeyedLists)
            for (const auto &s : shapes) {
                SCOPED_TRACE(l.list + ": " + s.what + (whole ? ", in the whole configuration" : ""));
                const std::string configuration = read("/profile");
                // When only the list is written, the two offsets are not used to cut anything; the
                // list then comes from get().
                const size_t from = whole ? configuration.find("<" + l.tag + ">") : 0;
                const size_t to = configuration.find("</" + l.tag + ">", from) + l.tag.size() + 3;
                const std::string stored = whole ? configuration.substr(from, to - from) : get(l.list.c_str());
                // The sample's own items stay before k1 and k2.
                const std::string k1 = item_in(stored, l, "k1"), k2 = item_in(stored, l, "k2");
                std::string list = stored;
                // Both items are cut out first and the shape's items then go in before the closing
                // tag, so only the tail of the list differs from what is stored.
                list.replace(list.find(k1), k1.size(), "");
                list.replace(list.find(k2), k2.size(), "");
                list.insert(list.rfind("</" + l.tag + ">"), s.items(l, k1, k2));
                const std::string at = whole ? "/profile" : l.list;
                // The replacement works on a copy, because the configuration as read is needed
                // again to put the document back.
                const std::string text = whole ? std::string(configuration).replace(from, to - from, list) : list;
                ASSERT_EQ(mgmtapi_update(0, at.c_str(), text.c_str()), 0) << messages();
                for (const char *key : {"k1", "k2", "k3", "k4"}) {
                    // The wanted key is made a string so that the search compares the characters;
                    // two const char pointers would be compared by address.
                    const bool held = std::find(s.keys.begin(), s.keys.end(), std::string(key)) != s.keys.end();
                    EXPECT_EQ(count(l.at(key)), held ? 1 : 0) << key;
                }
                // Back as it was, for the next shape.
                ASSERT_EQ(mgmtapi_update(0, at.c_str(), whole ? configuration.c_str() : stored.c_str()), 0)
                    << messages();
                mgmtapi_free_errs(0);
            }
}

// Forms of an XPath that select the item k1, the n-th of its list and the
// one before its last: the check judges the item selected, whatever the form.
struct item_form {
    // The description names the form in the trace. The function builds the XPath from the list and
    // from n, the position of k1 as text; forms that select by key or from the end ignore n.
    const char *what;
    std::string (*of)(const keyed_list &l, const std::string &n);
};
// Some forms select k1 only because of how the lists are filled: the star forms count every child
// element of the list, last()-1 needs k2 right behind k1, and starts-with needs no other key
// beginning with k1. A new item added in SetUp must keep this true.
const item_form kItemForms[] = {
    {"(list/item)[n]", [](const keyed_list &l, const std::string &n) { return "(" + l.list + "/" + l.item + ")[" + n + "]"; }},
    {"list/*[n]", [](const keyed_list &l, const std::string &n) { return l.list + "/*[" + n + "]"; }},
    {"(list/item[name])[1]", [](const keyed_list &l, const std::string &) { return "(" + l.at("k1") + ")[1]"; }},
    {"(list/*)[last()-1]", [](const keyed_list &l, const std::string &) { return "(" + l.list + "/*)[last()-1]"; }},
    {"list//item[n]", [](const keyed_list &l, const std::string &n) { return l.list + "//" + l.item + "[" + n + "]"; }},
    {"item[n]", [](const keyed_list &l, const std::string &n) { return l.list + "/" + l.item + "[" + n + "]"; }},
    {"item[position()=n]",
     [](const keyed_list &l, const std::string &n) { return l.list + "/" + l.item + "[position()=" + n + "]"; }},
    {"item[name][1]", [](const keyed_list &l, const std::string &) { return l.at("k1") + "[1]"; }},
    {"starts-with",
     [](const keyed_list &l, const std::string &) { return l.list + "/" + l.item + "[starts-with(name,'k1')]"; }},
    {"concat", [](const keyed_list &l, const std::string &) { return l.list + "/" + l.item + "[name=concat('k','1')]"; }},
    {"double quotes", [](const keyed_list &l, const std::string &) { return l.list + "/" + l.item + "[name=\"k1\"]"; }},
};

TEST_F(KeysOnEveryRoad, EveryFormOfTheSelectedItemIsJudgedByTheItemItSelects) {
    const struct {
        const char *what;
        int (*write)(const char *xpath, const char *xml);
    } writes[] = {
        {"update", [](const char *x, const char *xml) { return mgmtapi_update(0, x, xml); }},
        {"update-or-add", [](const char *x, const char *xml) { return mgmtapi_update_add(0, x, xml); }},
        {"insert", [](const char *x, const char *xml) { return mgmtapi_insert(0, x, xml); }},
    };
    for (const keyed_list &l : kKeyedLists)
        for (const item_form &form : kItemForms)
            for (const auto &w : writes) {
                // The position is asked for again each round, so the forms with a number follow k1
                // wherever it stands.
                const std::string xpath = form.of(l, std::to_string(mgmtapi_get_position(0, l.at("k1").c_str())));
                SCOPED_TRACE(xpath + ": " + w.what);
                // k2 onto (or before) k1: two items k2.
                EXPECT_REFUSED_WITHOUT_TRACE(w.write(xpath.c_str(), l.make("k2").c_str()));
                EXPECT_TRUE(has_error(0, "duplicate name " + l.at("k2") + "\n")) << messages();
                // Both codes are required: the general one for a refused value and the one for the
                // duplicate.
                EXPECT_TRUE(has_code(0, kit::ERR_VALUE)) << messages();
                EXPECT_TRUE(has_code(0, 71)) << messages();
                mgmtapi_free_errs(0);
                // Inserting k1 before k1 would make a second item of the key, so the step of
                // writing an item onto itself applies to the two updates only.
                if (std::strcmp(w.what, "insert") == 0) continue;
                // k1 onto itself stays one item of its key.
                EXPECT_EQ(w.write(xpath.c_str(), l.make("k1").c_str()), 0) << messages();
                EXPECT_EQ(count(l.at("k1")), 1);
                EXPECT_EQ(count(l.at("k2")), 1);
                mgmtapi_free_errs(0);
            }
}

// Every item of the written configuration has a stored item of the same key, namely itself. Taking
// those for duplicates would refuse even an unchanged document.
TEST_F(KeysOnEveryRoad, TheWholeConfigurationReadIsWrittenBack) {
    const std::string before = get("/profile");
    EXPECT_EQ(mgmtapi_update(0, "/profile", read("/profile").c_str()), 0) << messages();
    for (const keyed_list &l : kKeyedLists) EXPECT_EQ(count(l.at("k1")), 1) << l.list;
}

// A block (its XPath names no list) written whole with a list inside it.
TEST_F(GenericListCheck, ABlockWrittenWholeKeepsTheKeysOfItsLists) {
    const std::string action = "<geo-action><name>g</name><property>0</property><geo-list/></geo-action>";
    const std::string other = "<geo-action><name>h</name><property>0</property><geo-list/></geo-action>";
    // Wraps the given actions in the full block, so the stored and the written forms differ only
    // in the items of the list.
    auto block = [](const std::string &actions) {
        return "<geolocation-blocking><enabled>1</enabled><geo-action-list>" + actions +
               "</geo-action-list></geolocation-blocking>";
    };
    // The document of SetUp is closed first, and one holding a single action g takes its place.
    mgmtapi_close(0);
    open(block(action));
    EXPECT_REFUSED_WITHOUT_TRACE(mgmtapi_update(0, "/profile/geolocation-blocking", block(action + action).c_str()));
    // The lookup in the text goes down to the list inside the block, although the XPath of the
    // write ends at the block.
    EXPECT_TRUE(has_error(0, "duplicate name /profile/geolocation-blocking/geo-action-list/geo-action[name='g']\n"))
        << messages();
    EXPECT_TRUE(has_code(0, 71));
    // The same write with g and h passes, so it was the repeated key that was refused above and
    // not the block as such.
    EXPECT_EQ(mgmtapi_update(0, "/profile/geolocation-blocking", block(action + other).c_str()), 0) << messages();
}

}  // namespace
