/*
 * Checks the C string helpers for copying, replacing, name matching, trimming, comparing, list
 * wrapping and reading element text, largely through tables of inputs and expected results.
 * Helpers that return allocated text have their results passed through take(), which frees them
 * and turns null into a visible marker, so a row can tell "no result" from an empty string. Rows
 * run under SCOPED_TRACE, so a failure shows which input caused it. The binding heap test touches
 * state that outlives it and therefore puts back what it found.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/core/support/strings.h"

namespace {

// The text of a malloc'd result, released; "<null>" for none.
std::string take(char *text) {
    // The owner frees the text on return, after the std::string has been built from it, so the
    // pointer passed in must not be used again. It must be heap text that the caller owns, never a
    // literal or text from the binding heap.
    unique_text owner(text);
    return owner ? std::string(owner.get()) : std::string("<null>");
}

}  // namespace

TEST(StrCopy, TextDupCopiesExactly) {
    // The explicit length 3 keeps the embedded NUL; without it the string would end after "a".
    std::string with_nul("a\0b", 3);
    unique_text copy(text_dup(with_nul));
    ASSERT_TRUE(copy);
    // Four bytes are compared: the three of the source and the terminator that text_dup adds. A
    // string comparison would stop at the first NUL and miss the "b".
    EXPECT_EQ(std::memcmp(copy.get(), "a\0b\0", 4), 0);
    EXPECT_EQ(take(text_dup("")), "");
}

TEST(StrCopy, CtxStrdupUsesTheBindingHeap) {
    // Whether a context existed beforehand decides the cleanup: one that was already there is left
    // for its other users, and one made here is released.
    bool was_valid = binding_context_valid();
    binding_context_ensure();
    const char source[] = "lan-zone";
    char *copy = ctx_strdup(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, source);
    EXPECT_STREQ(copy, source);
    EXPECT_EQ(ctx_strdup(nullptr), nullptr);
    if (!was_valid) {
        // After this call the copy is dangling. ctx_strdup then has no heap to allocate from and
        // returns null, as the next line checks.
        binding_context_release();  // releases the copy too (leak checker)
        EXPECT_EQ(ctx_strdup(source), nullptr);
    }
}

// Null covers both bad arguments and text in which nothing was replaced, so a caller that gets
// null still has to use its original text. For "aaa" with "aa" to "a", the first two letters
// become "a" and the third is copied, giving "aa".
TEST(StrReplace, All) {
    struct row {
        const char *text, *old_text, *new_text, *expected;
    } rows[] = {
        {"a-a", "a", "bb", "bb-bb"},
        {"abc", "x", "y", "<null>"},
        {"aaa", "aa", "a", "aa"},  // left to right, no overlap
        {"aa", "a", "aa", "aaaa"},  // inserted text is not rescanned
        {"/abs-policy-list/abs-policy", "abs-", "", "/policy-list/policy"},
        {"%s%n", "%", "%%", "%%s%%n"},
        {"", "a", "b", "<null>"},
        {"abc", "", "z", "<null>"},
        {nullptr, "a", "b", "<null>"},
        {"abc", nullptr, "b", "<null>"},
        {"abc", "a", nullptr, "<null>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(none)");
        EXPECT_EQ(take(str_replace_all(r.text, r.old_text, r.new_text)), r.expected);
    }
}

TEST(StrReplace, AllGrowsWithoutLimit) {
    // A thousand one-byte matches grow into 5000 bytes, so the result has to be sized from the
    // matches and not from the input.
    std::string text(1000, 'a');
    std::string expected;
    for (int i = 0; i < 1000; ++i) expected += "<abc>";
    EXPECT_EQ(take(str_replace_all(text.c_str(), "a", "<abc>")), expected);
}

// Unlike str_replace_all, this returns a copy when nothing matches, and null in this table only
// for null text. A value starts after "=" and runs to its closing quote, or to a space if
// unquoted: in [name='name' and type=1] the first name changes and the quoted one stays. In "a==b"
// the b belongs to the value, so it is kept.
TEST(StrReplace, PairsTouchKeysOnly) {
    struct row {
        const char *text, *old_text, *new_text, *expected;
    } rows[] = {
        {"[name='name' and type=1]", "name", "user-id", "[user-id='name' and type=1]"},
        {"[a=a a=a]", "a", "b", "[b=a b=a]"},  // unquoted value runs to the space
        {"[k='x y' k=k]", "k", "key", "[key='x y' key=k]"},
        {"[name='open", "name", "id", "[id='open"},  // unclosed value copied as is
        {"name", "name", "id", "id"},                // final segment is a key
        {"[x='1']", "name", "id", "[x='1']"},        // no occurrence: a copy
        {"a==b", "b", "c", "a==b"},
        {"", "a", "b", ""},
        {nullptr, "a", "b", "<null>"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(none)");
        EXPECT_EQ(take(str_replace_pairs(r.text, r.old_text, r.new_text)), r.expected);
    }
    std::string keys;
    // Two hundred pairs of 4 bytes become 11 bytes each, 800 growing to 2200.
    for (int i = 0; i < 200; ++i) keys += "k=v ";
    std::string expected;
    for (int i = 0; i < 200; ++i) expected += "long-key=v ";
    EXPECT_EQ(take(str_replace_pairs(keys.c_str(), "k", "long-key")), expected);
}

// A match is the name, a dot and at least one digit, with the digits ending at the end of the text
// or at another dot. So "web.3.x" matches, while "web." has no digits and "web.1a" runs into a
// letter. "a.b.7" does not match "a", because a "b" follows the first dot.
TEST(StrNames, DottedNameEqual) {
    struct row {
        const char *candidate, *name;
        int expected;
    } rows[] = {
        {"web.12", "web", 1}, {"web.1a", "web", 0}, {"web.", "web", 0},
        {"web.3.x", "web", 1}, {"web", "web", 0},  {"webs.1", "web", 0},
        {"we.1", "web", 0},    {"a.b.7", "a.b", 1}, {"a.b.7", "a", 0},
        {".5", "", 1},         {nullptr, "web", 0}, {"web.1", nullptr, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.candidate ? r.candidate : "(none)");
        EXPECT_EQ(dotted_name_equal(r.candidate, r.name), r.expected);
    }
}

// What follows the last dot must equal the extension exactly, including case. A dot is required,
// so "xs" is not its own extension, while "a." has the empty one.
TEST(StrNames, ExtensionEqual) {
    struct row {
        const char *text, *ext;
        int expected;
    } rows[] = {
        {"policy.xsd", "xsd", 1}, {"policy.xsd.bak", "xsd", 0}, {"a.b.xsd", "xsd", 1},
        {"policy.XSD", "xsd", 0}, {"policyxsd", "xsd", 0},      {"x.xsdx", "xsd", 0},
        {"xs", "xs", 0},          {"a.", "", 1},                {nullptr, "xsd", 0},
        {"a.xsd", nullptr, 0},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(none)");
        EXPECT_EQ(extension_equal(r.text, r.ext), r.expected);
    }
}

// Spaces, control characters and byte 0x7f are trimmed at the ends, and inner spaces stay. The
// modes are bits, so left and right combined act as both.
TEST(StrTrim, Modes) {
    struct row {
        const char *text;
        int mode;
        const char *expected;
    } rows[] = {
        {"\t a b \r\n", TRIM_BOTH, "a b"},
        {"\t a b \r\n", TRIM_LEFT, "a b \r\n"},
        {"\t a b \r\n", TRIM_RIGHT, "\t a b"},
        {"\t a b \r\n", TRIM_LEFT | TRIM_RIGHT, "a b"},
        {"\x01\x7f" "x\x7f\x1f", TRIM_BOTH, "x"},
        {"\x80x\xa0", TRIM_BOTH, "\x80x\xa0"},  // bytes above 127 stay
        {" \t\n ", TRIM_BOTH, ""},
        {"", TRIM_BOTH, ""},
        {"abc", TRIM_BOTH, "abc"},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.mode);
        // str_trim edits in place and the rows point at literals, so each row works on a writable
        // copy. The std::string does not learn its new length, which is why the check reads up to
        // the NUL through c_str().
        std::string buffer(r.text);
        str_trim(buffer.data(), r.mode);
        EXPECT_STREQ(buffer.c_str(), r.expected);
    }
    str_trim(nullptr, TRIM_BOTH);
}

// Both functions return 0 for a match, so their results must not be read as booleans. They differ
// on a mismatch, -1 against 1, which means that only str_has_suffix tells a mismatch from a null
// argument. The whole text and the empty string count as suffixes.
TEST(StrCompare, SuffixTests) {
    struct row {
        const char *text, *suffix;
        int ends_with, has_suffix;
    } rows[] = {
        {"eth0.100", ".100", 0, 0}, {"eth0", "eth0", 0, 0}, {"eth0", "", 0, 0},
        {"eth0", "th1", -1, 1},     {"th0", "eth0", -1, 1}, {nullptr, "a", -1, -1},
        {"a", nullptr, -1, -1},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.text ? r.text : "(none)");
        EXPECT_EQ(str_ends_with(r.text, r.suffix), r.ends_with);
        EXPECT_EQ(str_has_suffix(r.text, r.suffix), r.has_suffix);
    }
}

// The tails start at index 4096, just past the compared range, so they are ignored. Index 4095 is
// the last byte that counts, and changing it to 'y' makes the first string the smaller one.
TEST(StrCompare, EqualBoundedStopsAt4096) {
    std::string a(4096, 'x');
    std::string b = a;
    a += "tail-a";
    b += "tail-b";
    EXPECT_EQ(str_equal_bounded(a.c_str(), b.c_str()), 0);
    b[4095] = 'y';
    EXPECT_LT(str_equal_bounded(a.c_str(), b.c_str()), 0);
    EXPECT_GT(str_equal_bounded("b", "a"), 0);
    EXPECT_EQ(str_equal_bounded("same", "same"), 0);
    EXPECT_EQ(str_equal_bounded(nullptr, "a"), -1);
    EXPECT_EQ(str_equal_bounded("a", nullptr), -1);
}

// The inner text is handed over: the call takes charge of it, and the caller frees just the
// result.
TEST(StrWrap, ReallocForList) {
    EXPECT_EQ(take(realloc_for_list("<interface-list>%s</interface-list>", text_dup("abc"))),
              "<interface-list>abc</interface-list>");
    // The text is placed, never interpreted.
    EXPECT_EQ(take(realloc_for_list("<l>%s</l>", text_dup("%s%n%d"))), "<l>%s%n%d</l>");
    EXPECT_EQ(take(realloc_for_list("%s", text_dup(""))), "");
    // Without a format the same pointer comes back, so the text is freed once here; freeing both
    // the argument and the result would be a double free.
    char *text = text_dup("abc");
    EXPECT_EQ(realloc_for_list(nullptr, text), text);
    std::free(text);
    EXPECT_EQ(realloc_for_list("<l>%s</l>", nullptr), nullptr);
}

// Several list names contain others, as abs-policy-list contains policy-list and dnat-list
// contains nat-list, so the longer name has to win. The tag cannot be had by cutting off "-list"
// either: system-probe-list gives probe, and route gives route-entry.
TEST(XpathListItem, Table) {
    struct row {
        const char *xpath, *expected;
    } rows[] = {
        {"/config/one-to-one-nat-list/one-to-one-nat[name='a']", "one-to-one-nat"},
        {"/config/system-probe-list", "probe"},
        {"/config/if-probe-list/probe", "probe"},
        {"/config/dnat-list/dnat", "dnat"},
        {"/config/nat-list/nat", "nat"},
        {"/config/abs-policy-list/abs-policy", "abs-policy"},
        {"/config/policy-list/policy", "policy"},
        {"/config/abs-ipsec-action-list", "abs-ipsec-action"},
        {"/config/ipsec-action-list", "ipsec-action"},
        {"/config/alias-member-list", "alias-member"},
        {"/config/alias-list/alias", "alias"},
        {"/config/route", "route-entry"},
        {"/config/sdwan-action-list", "sdwan-action"},
        {"/config/account-list/account", "account"},
        {"/config/https-exception-override-list", "https-exception-override"},
        {"/config/system/name", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const row &r : rows) {
        SCOPED_TRACE(r.xpath ? r.xpath : "(none)");
        // The tag is not owned by the caller, so it is neither freed nor passed to take().
        const char *tag = xpath_list_item_tag(r.xpath);
        if (r.expected == nullptr)
            EXPECT_EQ(tag, nullptr);
        else
            EXPECT_STREQ(tag, r.expected);
    }
}

TEST(StrElement, TextNextWalks) {
    const char *text = "<l><n>a</n><n></n><n>b</n></l>";
    size_t offset = 0;
    EXPECT_EQ(take(element_text_next(&offset, "n", text)), "a");
    // The offset moves just past the closing tag, here to 11, where the next call resumes. The
    // empty element there yields null, so a loop that runs until null never reaches "b".
    EXPECT_EQ(offset, std::strlen("<l><n>a</n>"));
    EXPECT_EQ(take(element_text_next(&offset, "n", text)), "<null>");  // empty ends the walk

    const char *two = "<x><n>first</n> <n>second item</n><n>open";
    offset = 0;
    EXPECT_EQ(take(element_text_next(&offset, "n", two)), "first");
    EXPECT_EQ(take(element_text_next(&offset, "n", two)), "second item");
    EXPECT_EQ(take(element_text_next(&offset, "n", two)), "<null>");  // no closing tag

    // The name is long enough to overrun a modest fixed buffer for the tags. The offset must end
    // at the full length, 2 + 2000 + 1 + 2000 + 3 = 4006.
    std::string long_name(2000, 'e');
    std::string big = "<" + long_name + ">v</" + long_name + ">";
    offset = 0;
    EXPECT_EQ(take(element_text_next(&offset, long_name.c_str(), big.c_str())), "v");
    EXPECT_EQ(offset, big.size());

    offset = 100;  // past the end
    EXPECT_EQ(take(element_text_next(&offset, "n", text)), "<null>");
    offset = 0;
    EXPECT_EQ(take(element_text_next(&offset, "name", text)), "<null>");
    EXPECT_EQ(take(element_text_next(nullptr, "n", text)), "<null>");
    EXPECT_EQ(take(element_text_next(&offset, nullptr, text)), "<null>");
    EXPECT_EQ(take(element_text_next(&offset, "n", nullptr)), "<null>");
}

TEST(StrXml, ChildTextGet) {
    std::string content = "unchanged";
    std::string root;
    // Returns 0 when a direct child of that name is found and -1 otherwise. Either output may be
    // null when the caller does not need it.
    EXPECT_EQ(xml_child_text_get("<alias><name>a1</name><type>x</type><name>a2</name></alias>",
                                 "name", &content, &root),
              0);
    EXPECT_EQ(content, "a2");  // the last such child
    EXPECT_EQ(root, "alias");

    std::string long_value(3000, 'v');
    std::string xml = "<proxy-action><proxy-name>" + long_value + "</proxy-name></proxy-action>";
    EXPECT_EQ(xml_child_text_get(xml.c_str(), "proxy-name", &content, nullptr), 0);
    EXPECT_EQ(content, long_value);  // no truncation

    EXPECT_EQ(xml_child_text_get("<a><name/></a>", "name", &content, nullptr), 0);
    EXPECT_EQ(content, "");
    EXPECT_EQ(xml_child_text_get("<a><name>x&amp;y</name></a>", "name", nullptr, nullptr), 0);
    EXPECT_EQ(xml_child_text_get("<a><name>x&amp;y</name></a>", "name", &content, nullptr), 0);
    // The text comes back with its entities decoded, unlike a raw cut from the markup.
    EXPECT_EQ(content, "x&y");

    content = "kept";
    root.clear();
    // Only direct children of the root count.
    EXPECT_EQ(xml_child_text_get("<a><b><name>deep</name></b></a>", "name", &content, &root), -1);
    EXPECT_EQ(content, "kept");
    EXPECT_EQ(root, "a");
    // The root itself is not one of its children, and a document that is not well formed fails
    // even though its name element is complete.
    EXPECT_EQ(xml_child_text_get("<name>self</name>", "name", &content, nullptr), -1);
    EXPECT_EQ(xml_child_text_get("<a><name>x</a>", "name", &content, nullptr), -1);
    EXPECT_EQ(xml_child_text_get("", "name", &content, nullptr), -1);
    EXPECT_EQ(xml_child_text_get(nullptr, "name", &content, nullptr), -1);
    EXPECT_EQ(xml_child_text_get("<a><name>x</name></a>", nullptr, &content, nullptr), -1);
}
