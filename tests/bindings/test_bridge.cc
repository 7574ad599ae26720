// Typed access through the exported bridge: records on the binding heap,
// root tags, messages in the error lists, the context's lifetime.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "binding_harness.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/engine/context.h"
#include "mgmtapi/bindings/engine/errors.h"
#include "mgmtapi/bindings/engine_cases.h"
#include "mgmtapi/core/bridge.h"

namespace {

using namespace bindings_test;

std::vector<int> error_codes(int session) {
    std::vector<int> codes;
    for (const mgmt_err *e = mgmtapi_get_errs(session); e != nullptr; e = e->next) codes.push_back(e->code);
    return codes;
}

class BridgeTest : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        binding_context_renew();
        mgmtapi_free_errs(0);
    }
    std::string encode(mgmt_encode_fn fn, const char *root, const void *record, int *status = nullptr) {
        char *text = nullptr;
        int length = 0;
        int r = _mgmtapi_c2xml(fn, root, record, &text, &length);
        if (status) *status = r;
        std::string out = text ? std::string(text, static_cast<size_t>(length)) : "<none>";
        mgmtapi_free(text);
        return out;
    }
};

TEST_F(BridgeTest, DecodeAndEncodeThroughTheBridge) {
    auto *list = static_cast<If_Name_List_Type *>(_mgmtapi_mem_alloc(sizeof(If_Name_List_Type)));
    ASSERT_NE(list, nullptr);
    const std::string xml = "<if-name-list><if-dev-name>eth0</if-dev-name><if-dev-name>eth1</if-dev-name></if-name-list>";
    ASSERT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", xml.c_str(),
                             static_cast<int>(xml.size()), list),
              0);
    ASSERT_EQ(list->_elemList.count, 2u);
    EXPECT_STREQ(static_cast<mgmt_text *>(list->_elemList.tail->data)->text, "eth1");
    EXPECT_EQ(encode(if_name_list_encode, "if-name-list", list),
              " <if-name-list>\n   <if-dev-name>eth0</if-dev-name>\n   <if-dev-name>eth1</if-dev-name>\n</if-name-list>");
}

TEST_F(BridgeTest, ZeroLengthLeavesTheRecordAlone) {
    If_Name_List_Type list;
    std::memset(&list, 0x33, sizeof list);
    EXPECT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", "<x/>", 0, &list), 0);
    EXPECT_EQ(list._elemList.count, 0x33333333u);
}

TEST_F(BridgeTest, RootTagIsMatchedByLocalName) {
    If_Name_List_Type list;
    const char *prefixed =
        "<p:if-name-list xmlns:p=\"urn:p\"><p:if-dev-name>eth0</p:if-dev-name></p:if-name-list>";
    EXPECT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", prefixed,
                             static_cast<int>(std::strlen(prefixed)), &list),
              0);
    EXPECT_EQ(list._elemList.count, 1u);
    // The declaration met on the root travels with the record.
    EXPECT_EQ(encode(if_name_list_encode, "if-name-list", &list),
              " <if-name-list xmlns:p=\"urn:p\">\n   <if-dev-name>eth0</if-dev-name>\n</if-name-list>");

    const char *other = "<alias-list/>";
    EXPECT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "alias", other,
                             static_cast<int>(std::strlen(other)), &list),
              MGMT_BIND_UNEXPECTED_ID);
    EXPECT_EQ(session_error_texts(0), std::vector<std::string>{"failed to match roottag(alias)"});
}

TEST_F(BridgeTest, DecodeFailuresAreReportedToSessionZeroAndNeverPrinted) {
    If_Name_List_Type list;
    const char *empty = "<if-name-list/>";
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", empty,
                             static_cast<int>(std::strlen(empty)), &list),
              MGMT_BIND_CONSTRAINT);
    std::string printed = testing::internal::GetCapturedStdout();
    printed += testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(session_error_texts(0),
              std::vector<std::string>{"if-name-list: failed to convert XML string to C structure"});
    EXPECT_EQ(error_codes(0), std::vector<int>{MGMT_ERR_BRIDGE_RECORD});
    EXPECT_EQ(context_error_texts(),
              std::vector<std::string>{"Value constraint violation: field If_Name_List_Type._elemList.count, value 0"});
}

TEST_F(BridgeTest, PatternFailuresSayWhatShouldMatch) {
    mgmt_text ip{};
    const char *bad = "<ip>1.2.3</ip>";
    EXPECT_EQ(_mgmtapi_xml2c(Ip_Type_decode, nullptr, "ip", bad, static_cast<int>(std::strlen(bad)), &ip),
              MGMT_BIND_PATTERN);
    EXPECT_EQ(session_error_texts(0), std::vector<std::string>{"ip: Invalid input, should match the pattern"});
}

// Each bridge call reports only its own failures, into the calling session:
// records of earlier calls, of this session or another, never come back.
TEST_F(BridgeTest, EachCallReportsOnlyItsOwnRecords) {
    ASSERT_EQ(mgmtapi_init(1, nullptr, (std::string(MGMTAPI_SOURCE_DIR) + "/data").c_str()), 0);
    If_Name_List_Type list;
    const std::string count = "Value constraint violation: field If_Name_List_Type._elemList.count, value 0";
    EXPECT_EQ(_mgmtapi_xml2c_4validate(0, if_name_list_decode, if_name_list_init, "if-name-list",
                                       "<if-name-list><x/><if-dev-name>e</if-dev-name></if-name-list>", &list),
              MGMT_BIND_CONSTRAINT);
    EXPECT_EQ(session_error_texts(0), std::vector<std::string>{count});
    // A decode that succeeds leaves its note, which no later call reports:
    // an encode starts afresh.
    const std::string noted = "<if-name-list><if-dev-name>e</if-dev-name><y/></if-name-list>";
    EXPECT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", noted.c_str(),
                             static_cast<int>(noted.size()), &list),
              0);
    EXPECT_EQ(context_error_texts(), std::vector<std::string>{unexpected("y")});
    char *xml = nullptr;
    EXPECT_EQ(_mgmtapi_c2xml(if_name_list_encode, "if-name-list", &list, &xml, nullptr), 0);
    mgmtapi_free(xml);
    EXPECT_EQ(context_error_texts(), std::vector<std::string>{});
    mgmtapi_free_errs(0);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(_mgmtapi_xml2c_4validate(1, if_name_list_decode, if_name_list_init, "if-name-list",
                                           "<if-name-list/>", &list),
                  MGMT_BIND_CONSTRAINT);
    }
    EXPECT_EQ(context_error_texts(), std::vector<std::string>{count}) << "records do not pile up";
    EXPECT_EQ(session_error_texts(1), std::vector<std::string>(50, count));
    EXPECT_EQ(error_codes(1), std::vector<int>(50, 99));
    EXPECT_EQ(session_error_texts(0), std::vector<std::string>{}) << "session 1's failures stay in session 1";

    EXPECT_EQ(_mgmtapi_xml2c_4validate(0, if_name_list_decode, if_name_list_init, "if-name-list", nullptr, &list), -1);
    EXPECT_EQ(session_error_texts(0).back(), "Failed to get root cStruct or input xml.");
    EXPECT_EQ(_mgmtapi_xml2c_4validate(0, if_name_list_decode, if_name_list_init, "if-name-list", "", &list), 0);
    // The record calls start afresh too.
    EXPECT_EQ(_mgmtapi_xml2c_4validate(1, if_name_list_decode, if_name_list_init, "if-name-list",
                                       "<if-name-list/>", &list),
              MGMT_BIND_CONSTRAINT);
    EXPECT_EQ(_mgmtapi_new_cobj(if_name_list_init, &list), 0);
    EXPECT_EQ(context_error_texts(), std::vector<std::string>{});
    mgmtapi_close(1);
}

// Malformed markup is reported with its position and, where the structure
// read so far gives one, the element it stands in: never the names, entities,
// comments or bytes met there.
TEST_F(BridgeTest, MalformedMarkupIsReportedByPlaceNeverByContent) {
    struct row {
        std::string xml;
        int status;
        std::string text;
    };
    const std::vector<row> rows = {
        {"<seq><name>&TopSecret;</name></seq>", MGMT_BIND_INVALID_SYMBOL,
         "Invalid symbol detected in XML stream at line 1, column 23 inside 'name'"},
        {"<seq><name><TopSecret</name></seq>", MGMT_BIND_INVALID_SYMBOL,
         "Invalid symbol detected in XML stream at line 1, column 22 inside 'name'"},
        {"<seq><name>a & TopSecret</name></seq>", MGMT_BIND_INVALID_SYMBOL,
         "Invalid symbol detected in XML stream at line 1, column 15 inside 'name'"},
        {"<seq>\n<name>n</name><!-- Top -- Secret --></seq>", MGMT_BIND_INVALID_SYMBOL,
         "Invalid symbol detected in XML stream at line 2, column 24 inside 'seq'"},
        {"<seq><name q=TopSecret>n</name></seq>", MGMT_BIND_INVALID_SYMBOL,
         "Invalid symbol detected in XML stream at line 1, column 14 inside 'seq'"},
        {"<seq><name>n</name></seq>TopSecret", MGMT_BIND_END_OF_DOCUMENT,
         "Unexpected end-of-file (document) found at line 1, column 26"},
        {"<seq><name>&#xTopSecret;</name></seq>", MGMT_BIND_BAD_CHAR_REFERENCE,
         "Bad character reference found at line 1, column 15 inside 'name'"},
        {"<seq><name TopSecret='1' TopSecret='2'>n</name></seq>", MGMT_BIND_DUPLICATE_ATTRIBUTE,
         "Duplicate attribute found at line 1, column 39 inside 'seq'"},
        {"<seq><name>n</TopSecret></seq>", MGMT_BIND_TAG_MISMATCH,
         "Start/end XML tags mismatch at line 1, column 25: expected the end of 'name'"},
        {"<seq><name>n</name>", MGMT_BIND_END_OF_DOCUMENT,
         "Unexpected end-of-file (document) found at line 1, column 20 inside 'seq'"},
        {"<seq><TopSecret", MGMT_BIND_END_OF_DOCUMENT,
         "Unexpected end-of-file (document) found at line 1, column 16 inside 'seq'"},
        {"<seq><name>\xffTopSecret</name></seq>", MGMT_BIND_INVALID_UTF8, "Invalid UTF-8 character at index 11"},
    };
    Seq_Type seq;
    for (const row &r : rows) {
        SCOPED_TRACE(r.xml);
        mgmtapi_free_errs(0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(_mgmtapi_xml2c_4validate(0, Seq_Type_decode, Seq_Type_init, "seq", r.xml.c_str(), &seq), r.status);
        EXPECT_EQ(_mgmtapi_xml2c(Seq_Type_decode, Seq_Type_init, "seq", r.xml.c_str(),
                                 static_cast<int>(r.xml.size()), &seq),
                  r.status);
        std::string streams = testing::internal::GetCapturedStdout();
        streams += testing::internal::GetCapturedStderr();
        EXPECT_EQ(streams, "");
        EXPECT_EQ(session_error_texts(0),
                  (std::vector<std::string>{r.text, "seq: failed to convert XML string to C structure"}));
        EXPECT_EQ(context_error_texts(), std::vector<std::string>{r.text});
    }
}

// A decode that fails, wherever it fails, leaves the record initialised.
TEST_F(BridgeTest, FailedDecodesLeaveTheRecordInitialised) {
    const char *const inputs[] = {
        "<alias-list><alias><name>a</name></alias-list>",  // malformed after the root tag
        "<if-name-list/>",                                  // a facet
        "<other/>",                                         // another root
        "<if-name-list>\xff</if-name-list>",               // not UTF-8
    };
    for (const char *xml : inputs) {
        SCOPED_TRACE(xml);
        If_Name_List_Type list;
        std::memset(&list, 0xAB, sizeof list);
        EXPECT_NE(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", xml,
                                 static_cast<int>(std::strlen(xml)), &list),
                  0);
        EXPECT_EQ(list._elemList.count, 0u);
        EXPECT_EQ(list._elemList.head, nullptr);
        EXPECT_EQ(list.ns_attrs.count, 0u);
        std::memset(&list, 0xAB, sizeof list);
        EXPECT_NE(_mgmtapi_xml2c_4validate(0, if_name_list_decode, if_name_list_init, "if-name-list", xml, &list), 0);
        EXPECT_EQ(list._elemList.count, 0u);
        EXPECT_EQ(list._elemList.head, nullptr);
    }
}

// A decoded record always encodes again: a CDATA text holding the section's
// end marker is written in two sections.
TEST_F(BridgeTest, CdataHoldingItsEndMarkerRoundTrips) {
    const std::string xml = "<if-name-list><if-dev-name><![CDATA[x]]]]><![CDATA[>y]]></if-dev-name></if-name-list>";
    If_Name_List_Type list;
    ASSERT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", xml.c_str(),
                             static_cast<int>(xml.size()), &list),
              0);
    const auto *item = static_cast<const mgmt_text *>(list._elemList.head->data);
    EXPECT_EQ(text_of(*item), "x]]>y");
    EXPECT_EQ(item->cdata, 1);
    int status = -1;
    std::string text = encode(if_name_list_encode, "if-name-list", &list, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, " <if-name-list>\n   <if-dev-name><![CDATA[x]]]]><![CDATA[>y]]></if-dev-name>\n</if-name-list>");
    If_Name_List_Type again;
    ASSERT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", text.c_str(),
                             static_cast<int>(text.size()), &again),
              0);
    EXPECT_EQ(text_of(*static_cast<const mgmt_text *>(again._elemList.head->data)), "x]]>y");
}

TEST_F(BridgeTest, EncodeFailuresHandNoTextBack) {
    If_Name_List_Type list;
    ASSERT_EQ(_mgmtapi_new_cobj(if_name_list_init, &list), 0);
    int status = 0;
    EXPECT_EQ(encode(if_name_list_encode, "if-name-list", &list, &status), "<none>");
    EXPECT_EQ(status, MGMT_BIND_CONSTRAINT);
    EXPECT_EQ(session_error_texts(0),
              std::vector<std::string>{"if-name-list: failed to convert C structure to XML string"});
}

TEST_F(BridgeTest, RecordsBuiltByHand) {
    auto *list = static_cast<If_Name_List_Type *>(_mgmtapi_mem_alloc(sizeof(If_Name_List_Type)));
    ASSERT_EQ(_mgmtapi_new_cobj(if_name_list_init, list), 0);
    auto *item = static_cast<mgmt_text *>(_mgmtapi_mem_alloc(sizeof(mgmt_text)));
    item->text = heap_text("a<b");
    EXPECT_EQ(_mgmtapi_append_cobj(if_name_list_append, &list->_elemList, item), 1);
    EXPECT_EQ(encode(if_name_list_encode, "if-name-list", list),
              " <if-name-list>\n   <if-dev-name>a&lt;b</if-dev-name>\n</if-name-list>");
    int status = 0;
    item->cdata = 0;
    item->text = heap_text("\xc3(");
    encode(if_name_list_encode, "if-name-list", list, &status);
    EXPECT_EQ(status, MGMT_BIND_INVALID_UTF8);
    EXPECT_EQ(_mgmtapi_free_cobj(if_name_list_free, list), 0);
    EXPECT_EQ(list->_elemList.count, 0u);
}

TEST_F(BridgeTest, OrderAndNamespaceFaultsOfHandBuiltRecords) {
    All_Type all;
    ASSERT_EQ(_mgmtapi_new_cobj(All_Type_init, &all), 0);
    all.order[1] = 3;
    int status = 0;
    encode(All_Type_encode, "all", &all, &status);
    EXPECT_EQ(status, MGMT_BIND_ORDER_INDEX);
    EXPECT_EQ(context_error_texts().back(), "Element index 3 not within bounds of ASN.1 SET or XSD all type");

    ASSERT_EQ(_mgmtapi_new_cobj(All_Type_init, &all), 0);
    auto *ns = static_cast<mgmt_ns_attr *>(_mgmtapi_mem_alloc(sizeof(mgmt_ns_attr)));
    ns->prefix = heap_text("q");
    _mgmtapi_append_cobj(if_name_list_append, &all.ns_attrs, ns);
    encode(All_Type_encode, "all", &all, &status);
    EXPECT_EQ(status, MGMT_BIND_INVALID_VALUE) << "a declaration without URI";
    ns->uri = heap_text("urn:q");
    auto *xsi = static_cast<mgmt_ns_attr *>(_mgmtapi_mem_alloc(sizeof(mgmt_ns_attr)));
    xsi->prefix = heap_text("xsi");
    xsi->uri = heap_text("http://www.w3.org/2001/XMLSchema-instance");
    _mgmtapi_append_cobj(if_name_list_append, &all.ns_attrs, xsi);
    EXPECT_EQ(encode(All_Type_encode, "all", &all, &status), " <all xmlns:q=\"urn:q\">\n   <a>0</a>\n</all>");
}

TEST_F(BridgeTest, AnyTypeContentMustBeWellFormed) {
    auto *seq = static_cast<Seq_Type *>(_mgmtapi_mem_alloc(sizeof(Seq_Type)));
    ASSERT_EQ(_mgmtapi_new_cobj(Seq_Type_init, seq), 0);
    seq->name.text = heap_text("n");
    seq->last.text = heap_text("l");
    seq->presence |= 1u << 10;  // extra
    seq->extra.value.text = heap_text("</extra><injected/>");
    int status = 0;
    encode(Seq_Type_encode, "seq", seq, &status);
    EXPECT_EQ(status, MGMT_BIND_INVALID_PARAMETER);
    seq->extra.value.text = heap_text("<ok a='1'/>");
    EXPECT_EQ(encode(Seq_Type_encode, "seq", seq, &status),
              " <seq>\n   <name>n</name>\n   <last>l</last>\n   <extra><ok a='1'/></extra>\n</seq>");
}

TEST_F(BridgeTest, NamedInlineGroupsHaveFunctionsOfTheirOwn) {
    Holder_Type_choice pick;
    ASSERT_EQ(_mgmtapi_new_cobj(holder_pick_init, &pick), 0);
    const char *xml = "<pick><q>3</q></pick>";
    ASSERT_EQ(_mgmtapi_xml2c(holder_pick_decode, holder_pick_init, "pick", xml, static_cast<int>(std::strlen(xml)),
                             &pick),
              0);
    EXPECT_EQ(pick.tag, 2);
    EXPECT_EQ(pick.u.q, 3);
    // An inline group writes its content only.
    EXPECT_EQ(encode(holder_pick_encode, "pick", &pick), " <q>3</q>");
}

TEST_F(BridgeTest, CommitRenewsTheHeap) {
    void *before = _mgmtapi_mem_alloc(16);
    ASSERT_NE(before, nullptr);
    setenv("SKIP_VALIDATION", "1", 1);  // no schema of the configuration is needed here
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile", "<alias-list/>", -1), 0);
    unsetenv("SKIP_VALIDATION");
    ASSERT_EQ(mgmtapi_commit(0), 0);
    EXPECT_TRUE(binding_context_valid());
    If_Name_List_Type list;
    const char *xml = "<if-name-list><if-dev-name>e</if-dev-name></if-name-list>";
    EXPECT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", xml,
                             static_cast<int>(std::strlen(xml)), &list),
              0);
}

// A context released while a session stays open is created again by that
// session's next commit.
TEST_F(BridgeTest, CommitCreatesAReleasedContextAgain) {
    binding_context_release();
    If_Name_List_Type list;
    const std::string xml = "<if-name-list><if-dev-name>e</if-dev-name></if-name-list>";
    EXPECT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", xml.c_str(),
                             static_cast<int>(xml.size()), &list),
              MGMT_BIND_NO_CONTEXT);
    EXPECT_EQ(_mgmtapi_mem_alloc(8), nullptr);
    setenv("SKIP_VALIDATION", "1", 1);
    ASSERT_EQ(mgmtapi_add_direct(0, "/profile", "<alias-list/>", -1), 0);
    unsetenv("SKIP_VALIDATION");
    ASSERT_EQ(mgmtapi_commit(0), 0);
    EXPECT_TRUE(binding_context_valid());
    EXPECT_NE(_mgmtapi_mem_alloc(8), nullptr);
    EXPECT_EQ(_mgmtapi_xml2c(if_name_list_decode, if_name_list_init, "if-name-list", xml.c_str(),
                             static_cast<int>(xml.size()), &list),
              0);
    EXPECT_EQ(context_error_texts(), std::vector<std::string>{}) << "no record of the refused calls is left";
}

TEST_F(BridgeTest, SessionBlocks) {
    void *block = session_mem_alloc(0, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char *>(block)[31], 0);
    EXPECT_EQ(session_mem_alloc(55, 32), nullptr);
}

TEST(BindingErrors, RecordTexts) {
    binding::error_record r;
    r.status = MGMT_BIND_INVALID_CHOICE;
    EXPECT_EQ(binding::record_text(r), "Element with identifier ? is an invalid option in choice");
    r.status = MGMT_BIND_CONSTRAINT;
    r.params[0] = "T.f";
    r.params[1] = "9";
    r.params[2] = "extra";
    r.param_count = 3;
    EXPECT_EQ(binding::record_text(r), "Value constraint violation: field T.f, value 9 extra");
    EXPECT_STREQ(binding::status_text(0), "normal completion status");
    EXPECT_STREQ(binding::status_text(-100), "unrecognized completion status");
    EXPECT_STREQ(binding::status_text(-41), "Unexpected element \"%s\" found");

    mgmt_binding_ctx ctx;
    binding::raise(&ctx, -16, "a", 1, {"1", "2", "3", "4", "5", "6"});
    for (int i = 0; i < 10; ++i) binding::pass(&ctx, -16, "b", static_cast<uint32_t>(i));
    EXPECT_EQ(ctx.errors.back().param_count, 5);
    EXPECT_EQ(ctx.errors.back().depth, 8);
}

}  // namespace
