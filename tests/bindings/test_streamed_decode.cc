// Long fragments are decoded while they are read, a chunk at a time. Whatever
// the text holds (content that crosses chunk boundaries, failures early or
// late, malformed text after many chunks, another root), the outcome must be
// the one of decoding the whole parsed tree: the same status, messages, error
// records and record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine_cases.h"
#include "mgmtapi/bindings/alias_list.h"
#include "mgmtapi/bindings/policy_list.h"

namespace {

using namespace bindings_test;

struct outcome {
    int status;
    std::vector<std::string> messages;  // session 0
    std::vector<std::string> records;   // the context's error records
    std::string encoded;                // the record written back
};

struct list_type {
    mgmt_init_fn init;
    mgmt_decode_fn decode;
    mgmt_encode_fn encode;
    const char *root;
    size_t size;
};

const list_type kEntries{Entry_List_Type_init, Entry_List_Type_decode, Entry_List_Type_encode, "entry-list",
                         sizeof(Entry_List_Type)};
const list_type kPolicies{policy_list_init, policy_list_decode, policy_list_encode, "policy-list",
                          sizeof(Policy_List_Type)};
const list_type kAlias{alias_init, alias_decode, alias_encode, "alias", sizeof(Alias_Type)};

outcome finish(const list_type &type, void *record, int status) {
    outcome out{status, session_error_texts(0), context_error_texts(), ""};
    char *text = nullptr;
    int length = 0;
    if (_mgmtapi_c2xml(type.encode, type.root, record, &text, &length) == 0) out.encoded.assign(text, length);
    mgmtapi_free(text);
    mgmtapi_free_errs(0);
    return out;
}

// The bridge with the initialiser: the text is streamed.
outcome streamed(const list_type &type, const std::string &text, const char *root = nullptr) {
    mgmtapi_free_errs(0);
    void *record = _mgmtapi_mem_alloc(type.size);
    int status = _mgmtapi_xml2c(type.decode, type.init, root ? root : type.root, text.c_str(),
                                static_cast<int>(text.size()), record);
    return finish(type, record, status);
}

// The record initialised first, then the bridge without the initialiser:
// the whole text is parsed before anything is decoded.
outcome whole(const list_type &type, const std::string &text, const char *root = nullptr) {
    mgmtapi_free_errs(0);
    void *record = _mgmtapi_mem_alloc(type.size);
    EXPECT_EQ(_mgmtapi_new_cobj(type.init, record), 0);
    int status = _mgmtapi_xml2c(type.decode, nullptr, root ? root : type.root, text.c_str(),
                                static_cast<int>(text.size()), record);
    return finish(type, record, status);
}

void expect_same(const list_type &type, const std::string &text, const char *root = nullptr) {
    outcome s = streamed(type, text, root);
    outcome w = whole(type, text, root);
    EXPECT_EQ(s.status, w.status);
    EXPECT_EQ(s.messages, w.messages);
    EXPECT_EQ(s.records, w.records);
    EXPECT_EQ(s.encoded, w.encoded);
}

std::string entry(int i) {
    const std::string n = std::to_string(i);
    const std::string ip = "10.0." + std::to_string(i / 250 % 250) + "." + std::to_string(i % 250);
    return "<entry><name>entry-" + n + "</name><ip>" + ip + "</ip><port>" + std::to_string(1 + i % 60000) +
           "</port><enabled>1</enabled><description>entry &amp; number " + n + "</description><target>" +
           (i % 2 ? "<host>" + ip + "</host>" : "<domain>host" + n + ".example.org</domain>") + "</target></entry>";
}

// Far more than one chunk; blanks, comments and instructions between items.
std::string entries(int count, const std::string &between = "\n  ") {
    std::string text = "<entry-list>";
    for (int i = 0; i < count; ++i) text += between + entry(i);
    return text + "\n</entry-list>";
}

class StreamedDecode : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        binding_context_renew();
    }
};

TEST_F(StreamedDecode, LongListsDecodeAsTheirWholeTree) {
    const std::string plain = entries(3000);
    ASSERT_GT(plain.size(), 300000u);
    outcome s = streamed(kEntries, plain);
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.records, std::vector<std::string>{});
    expect_same(kEntries, plain);
    expect_same(kEntries, entries(800, "<!-- between --><?pi x?>\n"));

    // CDATA and character references at every offset of the chunk borders.
    std::string mixed = "<entry-list>";
    for (int i = 0; i < 1500; ++i)
        mixed += "<entry><name><![CDATA[cd" + std::to_string(i) + "]]>&#65;</name><ip>10.1.2.3</ip><target>" +
                 "<host>10.1.2." + std::to_string(i % 250) + "</host></target><description>" +
                 std::string(static_cast<size_t>(i % 97), 'x') + "</description></entry>";
    mixed += "</entry-list>";
    expect_same(kEntries, mixed);

    // The shipped policy list: an all group of 52 members.
    std::string policies = "<policy-list>";
    for (int i = 0; i < 400; ++i)
        policies += "<policy><name>p" + std::to_string(i) +
                    "</name><from-alias-list><alias>a</alias></from-alias-list><to-alias-list/><service>HTTP</service>"
                    "<firewall>1</firewall><user-firewall>0</user-firewall><qos-marking><marking-field>1</marking-field>"
                    "<marking-method><marking-type>0</marking-type></marking-method><priority-method>0</priority-method>"
                    "</qos-marking><using-global-sticky-setting>1</using-global-sticky-setting><enable>1</enable>"
                    "<log>0</log><idle-timeout>" + std::to_string(i * 7) + "</idle-timeout></policy>";
    policies += "</policy-list>";
    expect_same(kPolicies, policies);
}

TEST_F(StreamedDecode, FailuresAndNotesLateInTheTextAreThoseOfTheWholeTree) {
    const std::string head = entries(2500);
    const std::string open = head.substr(0, head.size() - std::string("\n</entry-list>").size());
    const std::vector<std::string> texts = {
        // A refused value after many chunks.
        open + "<entry><name>late</name><ip>300.1.1.1</ip><target><host>1.1.1.1</host></target></entry></entry-list>",
        // Unexpected elements leave notes, inside an item and between items.
        open + "<entry><name>n</name><ip>1.1.1.1</ip><odd/><target><host>1.1.1.1</host></target></entry>"
               "<stray/></entry-list>",
        // A required member missing in the last item.
        open + "<entry><name>n</name><target><host>1.1.1.1</host></target></entry></entry-list>",
    };
    for (const std::string &text : texts) expect_same(kEntries, text);
}

TEST_F(StreamedDecode, MalformedTextAfterManyChunksFailsBeforeAnythingIsDecoded) {
    const std::string head = entries(2500);
    const std::string open = head.substr(0, head.size() - std::string("\n</entry-list>").size());
    const std::string refused_early = "<entry-list><entry><name>n</name><ip>999.1.1.1</ip></entry>" +
                                      open.substr(std::string("<entry-list>").size());
    const std::vector<std::string> texts = {
        open,                                          // the end of the document
        open + "<entry><name>x</nome></entry>",        // mismatched tags
        open + "<entry><name>&#0;</name></entry></entry-list>",  // a bad character reference
        open + "</entry-list><extra/>",                // content after the root
        refused_early + "<entry>",                     // a refused value first, malformed text later
    };
    for (const std::string &text : texts) {
        outcome s = streamed(kEntries, text);
        EXPECT_LT(s.status, -200) << s.status;
        ASSERT_EQ(s.records.size(), 1u) << "only the markup's failure is recorded";
        // The record is as the initialiser left it.
        EXPECT_EQ(s.encoded, " <entry-list/>");
        expect_same(kEntries, text);
    }
}

// Runs of text, comments and instructions are passed over without losing
// the place the decoder stands on, wherever they fall: between members of an
// all group, after the last one, around a duplicate or an unknown element.
TEST_F(StreamedDecode, RunsOfOtherNodesKeepTheDecodersPlace) {
    const std::string run = " <!--a--> <?pi x?>\n<!--b-->";
    const std::vector<std::string> texts = {
        "<alias>" + run + "<name>a</name>" + run + "<description>d</description>" + run + "</alias>",
        "<alias><name>a</name><property>0</property>" + run + "<alias-member-list/>" + run + run + "</alias>",
        "<alias><name>a</name>" + run + "<name>b</name>" + run + "</alias>",
        "<alias><name>a</name>" + run + "<odd/>" + run + "<description>d</description>" + run + "</alias>",
        "<alias>" + run + "</alias>",
    };
    for (const std::string &text : texts) expect_same(kAlias, text);
}

TEST_F(StreamedDecode, AnotherRootIsRefusedAsItAlwaysWas) {
    const std::string text = entries(2000);
    outcome s = streamed(kEntries, text, "alias-list");
    EXPECT_EQ(s.status, MGMT_BIND_UNEXPECTED_ID);
    EXPECT_EQ(s.messages, std::vector<std::string>{"failed to match roottag(alias-list)"});
    expect_same(kEntries, text, "alias-list");
}

}  // namespace
