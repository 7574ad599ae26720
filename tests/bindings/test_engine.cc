// The engine's constructs on a schema of their own: sequences, all groups,
// choices with inline groups, lists, fixed arrays, xs:anyType, defaults,
// namespaces, layout and the reader's refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine/descriptors.h"
#include "mgmtapi/bindings/engine_cases.h"

namespace {

using namespace bindings_test;

// Handed to run with each table. A row gives the record type, the XML to decode, the expected
// status, the XML expected when the record is written back, the messages, whether the schema
// shares the verdict, and two optional functions: one fills a record by hand when the XML is
// empty, the other looks into the finished record. Most statuses here are plain numbers, so a
// renumbered code breaks the rows.
const char *const kSchema = "../tests/schemas/engine-cases.xsd";

// Rows hold the addresses of these descriptors, which is why they live at namespace scope and
// outlast each table. The last argument is the root element the decoder insists on: kAll given a
// seq document fails with -213.
const binding_type kSeq = BINDING_RECORD(Seq_Type, Seq_Type, "seq");
const binding_type kAll = BINDING_RECORD(All_Type, All_Type, "all");
const binding_type kChoice = BINDING_RECORD(Choice_Type, Choice_Type, "choice");
const binding_type kItems = BINDING_RECORD(Item_List_Type, Item_List_Type, "item-list");
const binding_type kBounds = BINDING_RECORD(Bounds_Type, Bounds_Type, "bounds");
const binding_type kWide = BINDING_RECORD(Wide_Type, Wide_Type, "wide");
const binding_type kAction = BINDING_RECORD(Action_Type, Action_Type, "action");
const binding_type kSingle = BINDING_RECORD(Single_Type, Single_Type, "single");
const binding_type kHolder = BINDING_RECORD(Holder_Type, Holder_Type, "holder");

// name and last are the required members and enclose the part under test, so inner may hold only
// what the schema places between them, in schema order. Rows about wrong order, a missing member
// or extra, which follows last, spell out their document instead.
std::string seq(const std::string &inner) { return "<seq><name>n</name>" + inner + "<last>l</last></seq>"; }
// Takes the middle elements in their written form, which can differ from the input: +7 is expected
// back as 7, and an empty count as 5.
std::string seq_layout(const std::vector<std::string> &middle) {
    std::vector<std::string> children{"<name>n</name>"};
    children.insert(children.end(), middle.begin(), middle.end());
    children.push_back("<last>l</last>");
    return layout("seq", children);
}

class EngineTest : public BindingTest {};

// Numbers lose the blanks around them and may carry a plus, but a blank inside, or a minus on
// count, is a character error, -24. Enumerated texts keep their blanks, so " red" is not red. An
// empty element takes its default where there is one; flag has none and fails with -21.
TEST_F(EngineTest, SequenceValues) {
    // A number the field cannot hold gives -23, as 128 for small; one that fits but breaks a facet
    // gives -16, as 11 for count. The message names the type that owns the facet, so alias reports
    // Name_Type when empty but Short_Name_Type for nine characters.
    run(kSchema, {
        {&kSeq, seq(""), 0, encodes(seq_layout({}))},
        // An empty element takes its default and is present; a blank is kept.
        {&kSeq, seq("<note/>"), 0, encodes(seq_layout({"<note>none</note>"}))},
        {&kSeq, seq("<note> </note>"), 0, encodes(seq_layout({"<note> </note>"}))},
        {&kSeq, seq("<count/>"), 0, encodes(seq_layout({"<count>5</count>"}))},
        // Blanks around a number are trimmed (libxml2 refuses them here).
        {&kSeq, seq("<count> 7 </count>"), 0, encodes(seq_layout({"<count>7</count>"})), {}, xsd::binding_only},
        {&kSeq, seq("<count>+7</count>"), 0, encodes(seq_layout({"<count>7</count>"}))},
        {&kSeq, seq("<count>4 2</count>"), -24, kNotEncoded,
         {"Character is not within the defined character set"}},
        {&kSeq, seq("<count>11</count>"), -16, kNotEncoded, {constraint("Seq_Type.count", "11")}},
        {&kSeq, seq("<count>-1</count>"), -24, kNotEncoded,
         {"Character is not within the defined character set"}},
        {&kSeq, seq("<flag>1</flag>"), 0, encodes(seq_layout({"<flag>true</flag>"}))},
        {&kSeq, seq("<flag>yes</flag>"), -14, kNotEncoded, {"Invalid value specification"}},
        {&kSeq, seq("<flag></flag>"), -21, kNotEncoded, {"Invalid value format"}},
        {&kSeq, seq("<colour>bluer</colour>"), 0, encodes(seq_layout({"<colour>bluer</colour>"}))},
        {&kSeq, seq("<colour/>"), 0, encodes(seq_layout({"<colour>green</colour>"}))},
        {&kSeq, seq("<colour> red</colour>"), -4, kNotEncoded, {"Enumerated value  red not in defined set"}},
        {&kSeq, seq("<level>7</level>"), 0, encodes(seq_layout({"<level>7</level>"}))},
        {&kSeq, seq("<level>4</level>"), -4, kNotEncoded, {"Enumerated value 4 not in defined set"}},
        {&kSeq, seq("<big>18446744073709551615</big>"), 0, encodes(seq_layout({"<big>18446744073709551615</big>"}))},
        {&kSeq, seq("<big>18446744073709551616</big>"), -23, kNotEncoded, {"Value will not fit in target variable"}},
        {&kSeq, seq("<small>-128</small>"), 0, encodes(seq_layout({"<small>-128</small>"}))},
        {&kSeq, seq("<small>128</small>"), -23, kNotEncoded, {"Value will not fit in target variable"}},
        // A restriction of a named type: the base's facets under its name first.
        {&kSeq, seq("<alias>abcdefghi</alias>"), -16, kNotEncoded, {constraint("Short_Name_Type", "abcdefghi")}},
        {&kSeq, seq("<alias></alias>"), -16, kNotEncoded, {constraint("Name_Type", "")}},
        {&kSeq, seq("<secret>" + repeat("s", 193) + "</secret>"), -16, kNotEncoded,
         {secret_constraint("Encrypt_String_192_Type")}},
        // A secret restriction of a type that is not secret itself: neither
        // the base's facets nor its own show the value.
        {&kSeq, seq("<hidden>" + repeat("s", 48) + "</hidden>"), -16, kNotEncoded, {secret_constraint("Name_Type")}},
        {&kSeq, seq("<hidden>Secret</hidden>"), -35, kNotEncoded, {secret_pattern("Seq_Type.hidden")}},
    });
}

TEST_F(EngineTest, TextsKeepCdataAndEscapes) {
    // The marker ]]> cannot stand inside a section, so the writer closes the section after ]] and
    // opens another that begins with >. For a]]>b]] the two sections hold a]] and >b]]; the final
    // ]] needs no split, because no > follows it.
    run(kSchema, {
        {&kSeq, seq("<note><![CDATA[a<b]]></note>"), 0, encodes(seq_layout({"<note><![CDATA[a<b]]></note>"}))},
        // Text that looks like an XML declaration is data like any other.
        {&kSeq, seq("<note><![CDATA[<?xml version=\"1.0\" encoding=\"UTF-8\"?>]]></note>"), 0,
         encodes(seq_layout({"<note><![CDATA[<?xml version=\"1.0\" encoding=\"UTF-8\"?>]]></note>"}))},
        {&kSeq, seq("<note>a&amp;b&lt;&quot;'&gt;</note>"), 0,
         encodes(seq_layout({"<note>a&amp;b&lt;&quot;&apos;&gt;</note>"}))},
        {&kSeq, seq("<note>caf\xc3\xa9</note>"), 0, encodes(seq_layout({"<note>caf\xc3\xa9</note>"}))},
        // A CDATA text holding the section's end marker is split there, so
        // that it is written back as it was read.
        {&kSeq, seq("<note><![CDATA[x]]]]><![CDATA[>y]]></note>"), 0,
         encodes(seq_layout({"<note><![CDATA[x]]]]><![CDATA[>y]]></note>"})), {}, xsd::agrees, {},
         [](const void *r) {
             // Adjacent sections arrive as one text with the flag still set: x]] and >y join to
             // x]]>y.
             const auto &note = static_cast<const Seq_Type *>(r)->note;
             EXPECT_EQ(note.cdata, 1);
             EXPECT_EQ(text_of(note), "x]]>y");
         }},
        {&kSeq, seq("<note><![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]></note>"), 0,
         encodes(seq_layout({"<note><![CDATA[]]]]><![CDATA[>]]]]><![CDATA[>]]></note>"}))},
        {&kSeq, "", 0, encodes(seq_layout({"<note><![CDATA[a]]]]><![CDATA[>b]]]]></note>"})), {}, xsd::agrees,
         [](void *r) {
             // The input is empty, so the record is filled here. name and last need a text but
             // have no presence bit; note is optional and is written only when its bit, bit 0, is
             // set.
             auto *s = static_cast<Seq_Type *>(r);
             s->name.text = heap_text("n");
             s->last.text = heap_text("l");
             s->note = mgmt_text{1, heap_text("a]]>b]]")};
             s->presence |= 1u;
         }},
        // An empty section, and a carriage return, which no section keeps.
        {&kSeq, "", 0, encodes(seq_layout({"<note><![CDATA[]]></note>"})), {}, xsd::agrees,
         [](void *r) {
             auto *s = static_cast<Seq_Type *>(r);
             s->name.text = heap_text("n");
             s->last.text = heap_text("l");
             // An empty text with the flag must keep its section, because a bare empty note would
             // take the default none when it is read again.
             s->note = mgmt_text{1, heap_text("")};
             s->presence |= 1u;
         }},
        {&kSeq, "", 0, encodes(seq_layout({"<note>a&#13;\nb</note>"})), {}, xsd::agrees,
         [](void *r) {
             auto *s = static_cast<Seq_Type *>(r);
             s->name.text = heap_text("n");
             s->last.text = heap_text("l");
             // XML parsers turn a carriage return and line feed into one line feed, inside a
             // section too. The return survives only as a character reference, which a section
             // would not expand, so this text is written escaped despite its flag.
             s->note = mgmt_text{1, heap_text("a\r\nb")};
             s->presence |= 1u;
         }},
    });
}

// The decoder walks the members in schema order and does not go back: after last, note can no
// longer match. A skipped element goes with its whole content, so zzz and its child a give a
// single message.
TEST_F(EngineTest, SequenceOrderAndMissingElements) {
    // Optional members may be passed over, a required one may not. While name is awaited, last is
    // unexpected, and the end of seq then gives -209. The fourth tag is dropped without a message.
    run(kSchema, {
        // Out of schema order: skipped with a note, the decode goes on.
        {&kSeq, "<seq><name>n</name><last>l</last><note>x</note></seq>", 0, encodes(seq_layout({})),
         {unexpected("note")}, xsd::binding_only},
        // A second occurrence of a single element is skipped; the first wins.
        {&kSeq, "<seq><name>a</name><name>b</name><last>l</last></seq>", 0,
         encodes(layout("seq", {"<name>a</name>", "<last>l</last>"})), {unexpected("name")}, xsd::binding_only},
        {&kSeq, "<seq><name>n</name><zzz><a/></zzz><last>l</last></seq>", 0, encodes(seq_layout({})),
         {unexpected("zzz")}, xsd::binding_only},
        // A required element missing: -209; while it is awaited, later ones are no candidates.
        {&kSeq, "<seq><name>n</name></seq>", -209, kNotEncoded, {"One or more required element missed"}},
        {&kSeq, "<seq><last>l</last></seq>", -209, kNotEncoded,
         {unexpected("last"), "One or more required element missed"}},
        // Items of a bounded list past its maximum are dropped.
        {&kSeq, seq("<tag>1</tag><tag>2</tag><tag>3</tag><tag>4</tag>"), 0,
         encodes(seq_layout({"<tag>1</tag>", "<tag>2</tag>", "<tag>3</tag>"})), {}, xsd::binding_only},
    });
}

// The content of extra, with its attribute, child, text and CDATA section, comes back in one
// piece, without the writer's line breaks. The namespace row spells out its expected text because
// the declarations stand in the root tag.
TEST_F(EngineTest, AnyTypeAndNamespacesTravelWithTheRecord) {
    run(kSchema, {
        {&kSeq, "<seq><name>n</name><last>l</last><extra a=\"1&amp;\"><x>1</x>t<![CDATA[c]]></extra></seq>", 0,
         encodes(layout("seq", {"<name>n</name>", "<last>l</last>", "<extra a=\"1&amp;\"><x>1</x>t<![CDATA[c]]></extra>"}))},
        {&kSeq, "<seq xmlns:q=\"urn:q\" xmlns=\"urn:d\"><name>n</name><last>l</last></seq>", 0,
         encodes("<seq xmlns:q=\"urn:q\" xmlns=\"urn:d\">\n   <name>n</name>\n   <last>l</last>\n</seq>"), {},
         xsd::binding_only},
    });
}

// Columns count from 1 and point just past the last character taken: the wrong end tag closes at
// column 18, so 19 is reported. The index of a bad UTF-8 byte counts from 0: eleven characters
// precede it, hence 11. The last document is well formed and fails on its root element.
TEST_F(EngineTest, MalformedInputIsRefusedByTheReader) {
    run(kSchema, {
        {&kSeq, "<seq><name>n</seq>", -202, kNotEncoded,
         {"Start/end XML tags mismatch at line 1, column 19: expected the end of 'name'"}},
        {&kSeq, "<seq><name>n</name>", -206, kNotEncoded,
         {"Unexpected end-of-file (document) found at line 1, column 20 inside 'seq'"}},
        {&kSeq, "<seq><name>\xff</name><last>l</last></seq>", -18, kNotEncoded, {"Invalid UTF-8 character at index 11"}},
        {&kAll, "<seq><a>1</a></seq>", -213, kNotEncoded, {"failed to match roottag(all)"}},
    });
}

// The record remembers the order of its members, so c, b, a is written back that way. A second a
// while others are still open is a duplicate, -5; a second b after all three were read is an
// unexpected element and ends the decode with -41.
TEST_F(EngineTest, AllGroups) {
    run(kSchema, {
        {&kAll, "<all><c>3</c><b>2</b><a>1</a></all>", 0,
         encodes(layout("all", {"<c>3</c>", "<b>2</b>", "<a>1</a>"}))},
        // A missing required member fails, as in a sequence: what decodes encodes.
        {&kAll, "<all><b>2</b></all>", -209, kNotEncoded, {"One or more required element missed"}},
        {&kAll, "<all><b>2</b><z/></all>", -209, kNotEncoded, {unexpected("z"), "One or more required element missed"}},
        {&kAll, "<all><a>1</a><a>2</a></all>", -5, kNotEncoded, {"Duplicate element in ASN.1 SET or XSD all type"}},
        {&kAll, "<all><a>1</a><b>2</b><c>3</c><b>4</b></all>", -41, kNotEncoded, {unexpected("b")}},
        {&kAll, "<all><z/><a>1</a></all>", 0, encodes(layout("all", {"<a>1</a>"})), {unexpected("z")},
         xsd::binding_only},
    });
}

// The first choice is required and the second optional, as the row with host alone shows.
// Action_Type is itself a choice instead of holding one, so its missing alternative is reported as
// -9 with a question mark, where the sequence gives -209.
TEST_F(EngineTest, ChoicesAndInlineGroups) {
    run(kSchema, {
        {&kChoice, "<choice><host>1.2.3.4</host></choice>", 0, encodes(layout("choice", {"<host>1.2.3.4</host>"}))},
        {&kChoice, "<choice><start>1.1.1.1</start><end>1.1.1.9</end><y>4</y></choice>", 0,
         encodes(layout("choice", {"<start>1.1.1.1</start>", "<end>1.1.1.9</end>", "<y>4</y>"})), {}, xsd::agrees,
         {}, [](const void *r) {
             // An alternative of several elements is one struct: tag 2 of the first choice stands
             // for start and end together. Each choice numbers its own tags, so the two 2s mean
             // different things.
             const auto *c = static_cast<const Choice_Type *>(r);
             EXPECT_EQ(c->choice.tag, 2);
             EXPECT_STREQ(c->choice.u.group_1.end.text, "1.1.1.9");
             EXPECT_EQ(c->choice_2.tag, 2);
             EXPECT_EQ(c->choice_2.u.y, 4);
         }},
        {&kChoice, "<choice><inner><b>x</b><a>1</a></inner><after>z</after></choice>", 0,
         encodes("<choice>\n   <inner>\n      <b>x</b>\n      <a>1</a>\n   </inner>\n   <after>z</after>\n</choice>")},
        {&kChoice, "<choice/>", -209, kNotEncoded, {"One or more required element missed"}},
        {&kChoice, "<choice><after>z</after></choice>", -209, kNotEncoded,
         {unexpected("after"), "One or more required element missed"}},
        {&kChoice, "<choice><host>1.2.3.4.5</host></choice>", -35, kNotEncoded,
         {"Pattern match violation: field Ip_Type, value 1.2.3.4.5"}},
        {&kAction, "<action><deny/></action>", 0, encodes(layout("action", {"<deny/>"}))},
        {&kAction, "<action><allow>text</allow></action>", -24, kNotEncoded,
         {"Character is not within the defined character set"}},
        {&kAction, "<action/>", -9, kNotEncoded, {"Element with identifier ? is an invalid option in choice"}},
    });
}

// The writer goes by the tag. An untouched record has tag 0, which means no alternative was
// chosen, and 3 matches none; both are refused with the number in the message.
TEST_F(EngineTest, ChoiceTagsAreCheckedOnEncode) {
    run(kSchema, {
        {&kAction, "", -9, kNotEncoded, {"Element with identifier 0 is an invalid option in choice"}, xsd::agrees,
         [](void *) {}},
        {&kAction, "", -9, kNotEncoded, {"Element with identifier 3 is an invalid option in choice"}, xsd::agrees,
         [](void *r) { static_cast<Action_Type *>(r)->tag = 3; }},
        {&kAction, "", 0, encodes(layout("action", {"<allow/>"})), {}, xsd::agrees,
         [](void *r) { static_cast<Action_Type *>(r)->tag = 1; }},
    });
}

// Storage decides what a surplus does: a third slot has no room in the fixed array and fails with
// -8, while the bounded tag list of seq drops its extra item. On writing, nothing is dropped, so
// three entries in few are refused.
TEST_F(EngineTest, ListsAndArrays) {
    run(kSchema, {
        {&kItems, "<item-list><item><a>1</a></item><item><a>2</a></item></item-list>", 0,
         encodes("<item-list>\n   <item>\n      <a>1</a>\n   </item>\n   <item>\n      <a>2</a>\n   </item>\n</item-list>")},
        {&kItems, "<item-list/>", -16, kNotEncoded, {constraint("Item_List_Type._elemList.count", "0")}},
        // A foreign element ends the list: the items after it are skipped.
        {&kItems, "<item-list><item><a>1</a></item><x/><item><a>2</a></item></item-list>", 0,
         encodes("<item-list>\n   <item>\n      <a>1</a>\n   </item>\n</item-list>"),
         {unexpected("x"), unexpected("item")}, xsd::binding_only},
        {&kBounds, "<bounds><slot>1</slot><slot>2</slot></bounds>", 0,
         encodes(layout("bounds", {"<slot>1</slot>", "<slot>2</slot>"}))},
        {&kBounds, "<bounds><slot>1</slot><slot>2</slot><slot>3</slot></bounds>", -8, kNotEncoded,
         {"Max elements defined for repeating field exceeded"}},
        {&kBounds, "<bounds><few>1</few></bounds>", -209, kNotEncoded, {"One or more required element missed"}},
        {&kBounds, "", -16, kNotEncoded, {constraint("Bounds_Type_slot.n", "0")}, xsd::agrees, [](void *) {}},
        {&kBounds, "", -16, kNotEncoded, {constraint("Bounds_Type.few.count", "3")}, xsd::agrees, [](void *r) {
             auto *b = static_cast<Bounds_Type *>(r);
             // One slot is needed first, because a record without slots is refused for slot.n and
             // the check of few would not be reached.
             b->slot.n = 1;
             for (int i = 0; i < 3; ++i) binding::list_append(binding_context(), &b->few, _mgmtapi_mem_alloc(4));
             b->presence |= 1u;
         }},
    });
}

// A presence word has 32 bits, so o33 begins the second word at bit 0. o35 is then bit 2, and
// presence2 holds 5.
TEST_F(EngineTest, SecondPresenceWord) {
    run(kSchema, {
        {&kWide, "<wide><o1>1</o1><o33>33</o33><o35>35</o35></wide>", 0,
         encodes(layout("wide", {"<o1>1</o1>", "<o33>33</o33>", "<o35>35</o35>"})), {}, xsd::agrees, {},
         [](const void *r) {
             const auto *w = static_cast<const Wide_Type *>(r);
             EXPECT_EQ(w->presence, 1u);
             EXPECT_EQ(w->presence2, (1u << 0) | (1u << 2));
         }},
    });
}

// The named bits and tags are the ones the engine reads and writes.
TEST_F(EngineTest, NamedBitsAndTagsAreTheEnginesOwn) {
    // Decoding proves one direction: a known element must set exactly the bit or tag the header
    // names. The last row proves the other, setting count through its named bit and expecting the
    // element in the output.
    run(kSchema, {
        {&kWide, "<wide><o2>2</o2><o34>34</o34></wide>", 0, encodes(layout("wide", {"<o2>2</o2>", "<o34>34</o34>"})),
         {}, xsd::agrees, {},
         [](const void *r) {
             const auto *w = static_cast<const Wide_Type *>(r);
             EXPECT_EQ(w->presence, WIDE_TYPE_HAS_O2);
             EXPECT_EQ(w->presence2, WIDE_TYPE_HAS2_O34);
         }},
        {&kSeq, seq("<note>x</note>"), 0, encodes(seq_layout({"<note>x</note>"})), {}, xsd::agrees, {},
         [](const void *r) { EXPECT_EQ(static_cast<const Seq_Type *>(r)->presence, SEQ_TYPE_HAS_NOTE); }},
        {&kChoice, "<choice><host>1.2.3.4</host></choice>", 0, encodes(layout("choice", {"<host>1.2.3.4</host>"})),
         {}, xsd::agrees, {},
         [](const void *r) {
             EXPECT_EQ(static_cast<const Choice_Type *>(r)->choice.tag, CHOICE_TYPE_CHOICE_TAG_HOST);
         }},
        // Set by name, written by the engine.
        {&kSeq, "", 0, encodes(seq_layout({"<count>7</count>"})), {}, xsd::agrees,
         [](void *r) {
             auto *q = static_cast<Seq_Type *>(r);
             q->name.text = heap_text("n");
             q->last.text = heap_text("l");
             q->count = 7;
             q->presence |= SEQ_TYPE_HAS_COUNT;
         }},
    });
    // Every optional member's bit, in schema order; lists have none.
    EXPECT_EQ(SEQ_TYPE_HAS_COUNT, SEQ_TYPE_HAS_NOTE << 1);
    // Numbering starts afresh in the second word.
    EXPECT_EQ(WIDE_TYPE_HAS2_O33, 1u);
}

// The last v wins because a record of one single member takes each occurrence in turn, whereas a
// second name in seq is skipped. Tag 0 passes for the optional choice of Holder_Type but fails in
// Action_Type, where the choice is the whole record.
TEST_F(EngineTest, FamilyDepartures) {
    run(kSchema, {
        // One single member: every occurrence is read and the last wins; a
        // required one that is absent fails as in every sequence.
        {&kSingle, "<single><v>1</v><x/><v>2</v></single>", 0, encodes(layout("single", {"<v>2</v>"})),
         {unexpected("x")}, xsd::binding_only},
        {&kSingle, "<single/>", -209, kNotEncoded, {"One or more required element missed"}},
        {&kSingle, "<single><x/></single>", -209, kNotEncoded,
         {unexpected("x"), "One or more required element missed"}},
        // An empty record of another schema stands for the record only when
        // it needs nothing: this one goes to its decoder, which wants an item.
        {&kHolder, "<holder><rec/></holder>", MGMT_BIND_CONSTRAINT, kNotEncoded,
         {constraint("If_Name_List_Type._elemList.count", "0")}},
        // A present optional choice left at tag 0 writes nothing.
        {&kHolder, "", 0, encodes("<holder/>"), {}, xsd::agrees,
         [](void *r) { static_cast<Holder_Type *>(r)->presence |= 2u; }},
    });
}

// Uses no fixture, because it has to start with no context at all. Allocation and init both depend
// on one.
TEST(EngineContext, InitNeedsAValidContext) {
    binding_context_release();
    Seq_Type record;
    // A pattern init would not leave: if presence, four bytes wide, still reads 0x5a5a5a5a after
    // the refused call, nothing was written there.
    std::memset(&record, 0x5a, sizeof record);
    EXPECT_EQ(_mgmtapi_new_cobj(Seq_Type_init, &record), -22);
    EXPECT_EQ(record.presence, 0x5a5a5a5au) << "the record is left as it was";
    EXPECT_EQ(_mgmtapi_mem_alloc(8), nullptr);
    binding_context_ensure();
    // The same call on the same memory now succeeds and replaces the pattern, so a record need not
    // be cleared before init.
    EXPECT_EQ(_mgmtapi_new_cobj(Seq_Type_init, &record), 0);
    EXPECT_EQ(record.presence, 0u);
    EXPECT_STREQ(record.note.text, "none") << "defaults are given also to absent members";
    EXPECT_EQ(record.colour, 1);
    binding_context_release();
}

}  // namespace
