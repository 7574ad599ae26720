// The engine's face for the core: the one parse policy (no network, no DTD or
// external entity, no handler, the first error's position), typed access to
// one node, and the records a failure leaves.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "binding_harness.h"
#include "mgmtapi/bindings/common_types.h"
#include "mgmtapi/bindings/engine/core_face.h"

namespace {

using namespace bindings_test;

int handler_calls = 0;
#if LIBXML_VERSION >= 21200
void count_call(void *, const xmlError *) { ++handler_calls; }
#else
void count_call(void *, xmlError *) { ++handler_calls; }
#endif

// A temporary file holding `text`, removed with the object.
struct temp_file {
    explicit temp_file(const std::string &text) {
        int fd = mkstemp(path);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
        close(fd);
    }
    ~temp_file() { unlink(path); }
    char path[32] = "/tmp/core-face-XXXXXX";
};

std::string root_text(const engine::unique_doc &doc) {
    xmlChar *content = xmlNodeGetContent(xmlDocGetRootElement(doc.get()));
    std::string text = content ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

TEST(CoreFace, TheParsePolicyReadsNothingElseAndReportsToNoHandler) {
    temp_file secret("<s>outside-marker</s>");
    const std::string with_entity = std::string("<!DOCTYPE r [<!ENTITY e SYSTEM \"") + secret.path +
                                    "\">]><r>a&e;b</r>";
    xmlSetStructuredErrorFunc(nullptr, count_call);
    // Even when asked to, the policy substitutes and loads no external entity.
    engine::parse_failure failure;
    engine::unique_doc doc = engine::parse_text(with_entity.data(), with_entity.size(),
                                                XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_DTDATTR, &failure);
    ASSERT_TRUE(doc);
    EXPECT_EQ(root_text(doc).find("outside-marker"), std::string::npos);
    // Malformed text and files: no handler hears of them either.
    const std::string broken = "<a>\n  <b>text</c>\n</a>";
    EXPECT_FALSE(engine::parse_text(broken.data(), broken.size(), 0, &failure));
    temp_file file(broken);
    engine::parse_failure from_file;
    EXPECT_FALSE(engine::parse_file(file.path, 0, &from_file));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    EXPECT_EQ(handler_calls, 0);

    // The first error by its place, never by the text met there.
    EXPECT_EQ(failure.code, XML_ERR_TAG_NAME_MISMATCH);
    EXPECT_EQ(failure.line, 2);
    EXPECT_EQ(failure.element, "b");
    EXPECT_EQ(from_file.code, failure.code);
    EXPECT_EQ(from_file.line, failure.line);
    EXPECT_EQ(from_file.column, failure.column);

    // A well-formed file reads like the same text.
    temp_file good("<r><x>1</x></r>");
    engine::unique_doc read = engine::parse_file(good.path, XML_PARSE_NOBLANKS, nullptr);
    ASSERT_TRUE(read);
    EXPECT_EQ(root_text(read), "1");
}

TEST(CoreFace, AWarningNeverStandsForTheFailure) {
    // A relative namespace URI is only a warning; the mismatch after it fails.
    const std::string text = "<a xmlns=\"relative\"><b></a>";
    engine::parse_failure failure;
    EXPECT_FALSE(engine::parse_text(text.data(), text.size(), 0, &failure));
    EXPECT_EQ(failure.code, XML_ERR_TAG_NAME_MISMATCH);
    EXPECT_EQ(failure.element, "b");
    // Empty input and a text without a root fail without a root element.
    EXPECT_FALSE(engine::parse_text("", 0, 0, &failure));
    EXPECT_FALSE(engine::parse_text("<!-- only -->", 13, 0, &failure));
}

class CoreFaceTyped : public BindingTest {
protected:
    void SetUp() override {
        BindingTest::SetUp();
        engine::context_renew();
        engine::clear_errors();
    }
};

TEST_F(CoreFaceTyped, OneNodeDecodesAndEncodesAndFailuresLeaveRecords) {
    const std::string text = "<wrap><if-name-list><if-dev-name>eth0</if-dev-name><x/></if-name-list></wrap>";
    engine::unique_doc doc = engine::parse_text(text.data(), text.size(), 0, nullptr);
    ASSERT_TRUE(doc);
    xmlNodePtr node = xmlFirstElementChild(xmlDocGetRootElement(doc.get()));
    auto *list = static_cast<If_Name_List_Type *>(engine::heap_alloc(sizeof(If_Name_List_Type)));
    ASSERT_NE(list, nullptr);

    // Another root tag: refused before anything is read, the record initialised.
    list->_elemList.count = 7;
    EXPECT_EQ(engine::decode_node(if_name_list_decode, if_name_list_init, node, "alias-list", list),
              MGMT_BIND_UNEXPECTED_ID);
    EXPECT_EQ(list->_elemList.count, 0u);
    ASSERT_EQ(engine::errors().size(), 1u);
    EXPECT_EQ(engine::errors()[0].status, MGMT_BIND_UNEXPECTED_ID);
    engine::clear_errors();
    EXPECT_TRUE(engine::errors().empty());

    // The node itself, inside a larger tree: its unread child leaves a note.
    ASSERT_EQ(engine::decode_node(if_name_list_decode, if_name_list_init, node, "if-name-list", list), 0);
    ASSERT_EQ(list->_elemList.count, 1u);
    ASSERT_EQ(engine::errors().size(), 1u);
    EXPECT_EQ(engine::errors()[0].text, "Unexpected element \"x\" found");

    char *out = nullptr;
    size_t length = 0;
    ASSERT_EQ(engine::encode_record(if_name_list_encode, "if-name-list", list, " ", &out, &length), 0);
    EXPECT_STREQ(out, " <if-name-list>\n   <if-dev-name>eth0</if-dev-name>\n</if-name-list>");
    EXPECT_EQ(length, std::strlen(out));
    std::free(out);

    // A refused value: no text, the record of the refusal.
    engine::clear_errors();
    static_cast<mgmt_text *>(list->_elemList.head->data)->text = engine::heap_strdup("");
    out = nullptr;
    EXPECT_EQ(engine::encode_record(if_name_list_encode, "if-name-list", list, nullptr, &out, nullptr),
              MGMT_BIND_CONSTRAINT);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(engine::errors().size(), 1u);
    EXPECT_EQ(engine::heap_strdup(nullptr), nullptr);
}

// Every name, blank text and text of up to three bytes of a tree is its own
// dictionary's, as its parse gives them, whatever trees were built before it
// with other dictionaries.
TEST_F(CoreFaceTyped, ATreeTakesItsNamesFromItsOwnDictionary) {
    const std::string text = "<if-name-list><if-dev-name>lo</if-dev-name><if-dev-name>eth1</if-dev-name></if-name-list>";
    engine::unique_doc doc = engine::parse_text(text.data(), text.size(), 0, nullptr);
    ASSERT_TRUE(doc);
    auto *list = static_cast<If_Name_List_Type *>(engine::heap_alloc(sizeof(If_Name_List_Type)));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(engine::decode_node(if_name_list_decode, if_name_list_init, xmlDocGetRootElement(doc.get()),
                                  "if-name-list", list),
              0);
    using dict_ptr = std::unique_ptr<xmlDict, void (*)(xmlDictPtr)>;
    dict_ptr first(xmlDictCreate(), xmlDictFree), second(xmlDictCreate(), xmlDictFree);
    ASSERT_TRUE(first && second);
    engine::unique_doc trees[3];
    xmlDictPtr dicts[3] = {first.get(), second.get(), first.get()};
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(engine::encode_tree(if_name_list_encode, "if-name-list", list, dicts[i], &trees[i]), 0);
    for (int i = 0; i < 3; ++i) {
        xmlDictPtr other = dicts[i] == first.get() ? second.get() : first.get();
        int met = 0;
        for (xmlNodePtr n = xmlDocGetRootElement(trees[i].get()); n != nullptr;) {
            const bool short_text = n->type == XML_TEXT_NODE && xmlStrlen(n->content) <= 3;
            const xmlChar *kept = n->type == XML_ELEMENT_NODE ? n->name
                                  : xmlIsBlankNode(n) || short_text ? n->content
                                                                    : nullptr;
            if (kept != nullptr) {
                ++met;
                EXPECT_EQ(xmlDictOwns(dicts[i], kept), 1) << "tree " << i << ": " << kept;
                EXPECT_EQ(xmlDictOwns(other, kept), 0) << "tree " << i << ": " << kept;
            }
            if (n->children != nullptr) n = n->children;
            else {
                while (n != nullptr && n->next == nullptr) n = n->parent != nullptr && n->parent->type == XML_ELEMENT_NODE ? n->parent : nullptr;
                if (n != nullptr) n = n->next;
            }
        }
        EXPECT_GE(met, 6);
    }
}

}  // namespace
